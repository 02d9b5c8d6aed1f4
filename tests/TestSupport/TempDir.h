#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system temporary folder, removed with everything in it
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Folder of the files under tests/data.
std::filesystem::path testDataDir();

// The names of the entries of `folder`, sorted; empty when it cannot be read.
std::vector<std::string> fileNamesIn(const std::filesystem::path& folder);

// Writes `text` to `path` as it is (binary), making the folders above it first.
void writeTextFile(const std::filesystem::path& path, std::string_view text);
// The whole content of `path`; empty when it cannot be read.
std::string readTextFile(const std::filesystem::path& path);
