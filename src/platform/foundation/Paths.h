#pragma once
// Where the program's files live.
//
// Documents: $XDG_DATA_HOME/corvane/Documents (default ~/.local/share/corvane/Documents),
// created when first asked for.
// Resources (the bundle): CORVANE_RESOURCES_DIR when set, else "resources" beside the program,
// else ../share/corvane/resources relative to the program.
#include <string>

namespace platform {

std::string documentsDirectory();
std::string resourcesDirectory();
// resourcesDirectory() + "/" + name.
std::string resourcePath(const std::string& name);
bool fileExists(const std::string& path);
// Copies a file; on failure answers false and fills error with a readable description.
bool copyFile(const std::string& from, const std::string& to, std::string* error);

// Localised text for a key of a strings table; without a translation the key itself.
std::string localizedString(const std::string& key, const std::string& table = "Localizable");

} // namespace platform
