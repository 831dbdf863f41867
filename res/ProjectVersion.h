#pragma once

// The project's one version, from project() in CMakeLists.txt: the editor's
// own (kx264 --version, the software settings page, and the version the
// version check compares), which the simulated unit and the scripts show too.
namespace vn {
const char* projectVersion();
}
