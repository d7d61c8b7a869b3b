/*
 * The report is put together as one string by a private helper, and the whole of it passes through
 * validUtf8 once at the end, so no piece has to be made valid on its own. The helper returns as
 * soon as a case has nothing more to tell, so the order of its tests decides which text appears.
 */
#include "ui/LoadReport.h"

#include "base/ErrorLog.h"
#include "base/Utf8.h"

namespace {

std::string reportOf(const OpenRequest& lastLoad, const std::string& logPath, const ErrorLog& log,
                     const std::string& failure)
{
    if (lastLoad.path.empty()) return "Nothing has been loaded yet.\nLog: " + logPath + "\n";
    std::string text = "File: " + lastLoad.path + "\nLog:  " + logPath + "\n\n";
    // From here on `failure` and the log count for documents alone; for another kind both are
    // ignored.
    if (lastLoad.kind != FileKind::Document) {
        return text + "This kind of file keeps no errors report: what its reader refused is said in a box\n"
                      "and on the standard error.\n";
    }
    // Does not end the report: a failed load without entries reads "Not loaded: ..." and then "No
    // errors were reported."
    if (!failure.empty()) text += "Not loaded: " + failure + "\n\n";
    if (log.entryCount() == 0) return text + "No errors were reported.\n";
    text += std::to_string(log.entryCount()) + (log.entryCount() == 1 ? " error" : " errors") +
            " reported (the log's errors report holds the same):\n";
    for (int i = 0; i < log.entryCount(); ++i) {
        const ErrorEntry& entry = log.entry(i);
        text += "level " + std::to_string(entry.level) + "  " + entry.message;
        if (!entry.name.empty()) text += "  " + entry.name;
        text += "\n";
    }
    return text;
}

}  // namespace

std::string loadReportText(const OpenRequest& lastLoad, const std::string& logPath, const ErrorLog& log,
                           const std::string& failure)
{
    // Paths, ids and texts of the document may be cut inside a character
    // (an entry holds 255 bytes) or be in another encoding.
    return validUtf8(reportOf(lastLoad, logPath, log, failure));
}
