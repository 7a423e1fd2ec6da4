#pragma once
// Existence of files and folders by path, matched exactly first and then
// component by component without regard to case (the game's data was made
// for a case-insensitive file system). Paths are relative to the current
// folder unless they start with '/'; '\' separates like '/'.
namespace plat {

bool FileExists(const char* path);
bool DirectoryExists(const char* path);

}  // namespace plat
