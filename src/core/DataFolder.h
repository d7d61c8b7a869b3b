// Where the viewer's data folder (the sky images under sky/) is found, and
// the names of the files the viewer writes on request.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

// The first candidate folder that holds "sky/front.rgb" (as told by
// `fileExists`), or the first candidate when none does, so that the messages
// of a missing sky name the usual place. Candidates in order: "data" in the
// working folder, the installed copy beside the executable
// (installedDataFolder), the source tree's data folder.
std::string findDataFolder(const std::vector<std::string>& candidates,
                           const std::function<bool(const std::string&)>& fileExists);

// Where an installed copy keeps its data (sky/ and samples/): the folder
// share/quorvant-viewer beside the folder that holds the executable, so that
// "/opt/q/bin/viewer" gives "/opt/q/share/quorvant-viewer" wherever the copy
// was installed or moved. A relative path gives a folder relative to the
// working folder; an empty one gives an empty folder.
std::string installedDataFolder(const std::string& executablePath);

// "screenshot-YYYYMMDD-HHMMSS.png" for the local time given.
std::string screenshotFileName(const std::tm& localTime);

// The folder part of a path ("." for a bare file name, "/" for a file in the
// root), without a trailing slash.
std::string folderOfPath(const std::string& path);
