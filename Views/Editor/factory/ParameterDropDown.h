#pragma once

#include "Views/Editor/factory/ParameterControlFactory.h"

// The drop-down the factory builds for list-type knobs unless a builder is set.
QWidget* makeParameterDropDown(const ParameterControlFactory::DropDownRequest& request, QWidget* parent);

// The width the drop-down of makeParameterDropDown needs to show each of the
// request's entries whole.
int parameterDropDownWidth(const ParameterControlFactory::DropDownRequest& request);
