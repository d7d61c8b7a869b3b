// View > "Load report": what the last load left in the log, beside the
// full paths of the file and of the log.
#pragma once

#include <string>

#include "core/CommandLine.h"

class ErrorLog;

// The report's text, valid UTF-8 whatever bytes the paths and entries hold
// (see validUtf8): the file's full path, the log file's full path,
// then for a document that was not loaded why (`failure`, the reason of its
// load's outcome), and the entries of its errors report in `log`, one a
// line ("level N  MESSAGE  NAME"), or that there were none; for any other
// kind where its complaints went. Nothing loaded yet: says so.
std::string loadReportText(const OpenRequest& lastLoad, const std::string& logPath, const ErrorLog& log,
                           const std::string& failure = "");
