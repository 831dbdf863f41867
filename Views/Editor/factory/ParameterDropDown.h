#pragma once

#include "Views/Editor/factory/ParameterControlFactory.h"

// The drop-down the factory builds for list-type knobs unless a builder is set.
QWidget* makeParameterDropDown(const ParameterControlFactory::DropDownRequest& request, QWidget* parent);
