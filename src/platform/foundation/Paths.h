#pragma once
// Where the program's files live.
//
// Documents: $XDG_DATA_HOME/corvane/Documents (default ~/.local/share/corvane/Documents),
// created when first asked for.
// Resources (the bundle): CORVANE_RESOURCES_DIR when set, else "resources" beside the program,
// else ../share/corvane/resources relative to the program.
#include <optional>
#include <string>

namespace platform {

std::string documentsDirectory();
std::string resourcesDirectory();
// resourcesDirectory() + "/" + name.
std::string resourcePath(const std::string& name);
bool fileExists(const std::string& path);
// Copies a file; on failure answers false and fills error with a readable description.
bool copyFile(const std::string& from, const std::string& to, std::string* error);

// The whole file's bytes; none when it is missing or cannot be read.
std::optional<std::string> readFile(const std::string& path);
// The whole file as UTF-8 text; none when it is missing, cannot be read, or is not valid UTF-8.
std::optional<std::string> readUTF8TextFile(const std::string& path);
// Writes the bytes to a file that replaces `path` only once it is complete, so a reader sees the
// old file or the new one, never a part. On failure answers false and fills error.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

// Localised text for a key of a strings table; without a translation the key itself.
std::string localizedString(const std::string& key, const std::string& table = "Localizable");

} // namespace platform
