/*
 * Reads a script's text into two fixed tables, time actions and waypoints, and then moves one
 * object along the waypoints. Loading empties the tables, opens the log and parses line by line: a
 * word that starts with '[' opens an entry, and the lines after it fill that entry. The object's
 * currentWaypoint serves twice, as the write index while parsing and as the waypoint being
 * approached during playback, so it is set to -1 between the two. playStep() is meant to be called
 * again and again; it measures the time since its last call, advances the object and sets up the
 * next leg when one is used up.
 */
#include "scripting/ScriptRunner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string_view>
#include <vector>

#include "base/LoadFailure.h"
#include "base/TextFile.h"

namespace {

constexpr char kLogFileName[] = "scriptLogFile.txt";
// One byte of the array is kept for the closing zero, so a 20-byte array holds names of up to 19
// characters.
constexpr std::size_t kObjectNameLength = sizeof(TimeAction::objectName) - 1;
// Turns a tick difference into the time that speeds are multiplied by: 16 ticks give 0.016.
constexpr float kTickFactor = 0.001f;

// Numbers in script files are written with a decimal point whatever the
// process locale (GTK sets it from the user's settings).
locale_t cLocale()
{
    // Made once, on first use, and kept for the life of the process; callers must not free it.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi: leading blanks, an optional sign, then digits; no digits gives 0.
// Saturates instead of overflowing.
int parseInt(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Capping after each digit keeps the next multiplication within long long however many
        // digits follow. The cap is one above INT_MAX so that INT_MIN can still be reached:
        // "-2147483648" is held as 2147483648 and negated, while the same digits without the sign
        // are clamped to 2147483647.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// atof in the C locale: the longest prefix that reads as a number, else 0.
double parseDouble(std::string_view s)
{
    // A string_view need not end in a zero byte, which strtod_l relies on to stop, hence the copy.
    std::string text(s);
    return strtod_l(text.c_str(), nullptr, cLocale());
}

// Narrows to float; values beyond its range become infinities.
float toFloat(double value)
{
    // Casting a finite double that is outside float's range is undefined, so both ends are tested
    // first. NaN fails both tests and stays NaN through the cast.
    if (value > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// The whole number a float holds, for "%d" (a cast would overflow on
// out-of-range values).
int toWhole(float value)
{
    // NaN is the one value that differs from itself. In the next test 2147483647.0f rounds to
    // 2147483648, so whatever passes below it fits an int.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}

// The pieces between separators, empty pieces skipped (strtok's split).
std::vector<std::string_view> split(std::string_view s, std::string_view separators)
{
    // The pieces are views into `s`, so the text passed in must outlive the result.
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = s.find_first_not_of(separators, i);
        if (start == std::string_view::npos) break;
        std::size_t end = s.find_first_of(separators, start);
        if (end == std::string_view::npos) end = s.size();
        pieces.push_back(s.substr(start, end - start));
        i = end;
    }
    return pieces;
}

// The characters at [pos, pos + 2) of a time header read as a number;
// characters beyond the word are missing and read as nothing.
int headerPiece(std::string_view word, std::size_t pos)
{
    // substr throws when its start lies past the end, so short headers are caught here.
    if (pos >= word.size()) return 0;
    return parseInt(word.substr(pos, 2));
}

void printC(std::FILE* file, const char* format, ...)
{
    // uselocale switches the calling thread alone, so the process locale stays as the toolkit set
    // it; the thread's previous locale is put back before returning.
    locale_t previous = uselocale(cLocale());
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    uselocale(previous);
}

}  // namespace

std::string actorModelPath(const std::string& scriptPath, const std::string& modelName)
{
    // A script kept beside its model finds it from any working directory.
    if (modelName.empty() || fileOpens(modelName) || modelName[0] == '/') return modelName;
    std::size_t slash = scriptPath.rfind('/');
    // A script path without a slash lies in the working directory, where the name has already been
    // tried.
    if (slash == std::string::npos) return modelName;
    std::string besideScript = scriptPath.substr(0, slash + 1) + modelName;
    return fileOpens(besideScript) ? besideScript : modelName;
}

// The tick count starts at the present, so the first step measures the time since construction and
// not since tick zero.
ScriptRunner::ScriptRunner()
    : object_(std::make_unique<ScriptedObject>()), lastTick_(platform::tick())
{
}

ScriptRunner::~ScriptRunner() = default;

int ScriptRunner::load(const char* path)
{
    return read(path).isLoaded() ? 1 : 0;
}

LoadOutcome ScriptRunner::read(const char* path)
{
    LoadOutcome outcome;
    const bool enoughMemory = loadWithinMemory(path ? path : "", [&] { outcome = loadScript(path); });
    // When memory runs out inside loadScript(), its own fclose is skipped and the log is still
    // open. On its normal returns logFile_ is already null.
    if (!enoughMemory && logFile_) {
        std::fclose(logFile_);
        logFile_ = nullptr;
    }
    return enoughMemory ? outcome : LoadOutcome::failed(kUnreadScriptReason, true);
}

LoadOutcome ScriptRunner::loadScript(const char* path)
{
    ScriptedObject& object = *object_;
    timeIndex_ = -1;
    timeCount_ = 0;
    section_ = ScriptSection::None;
    // Every load starts from empty tables: nothing of a previous script
    // (values, names, the model file) survives into this one.
    timeActions_.fill(TimeAction{});
    object.waypoints.fill(WaypointAction{});
    object.waypointCount = 0;
    object.setName("");
    object.setModelFileName("");
    object.resetToStart();
    timeLimitReported_ = false;
    waypointLimitReported_ = false;
    scriptPath_ = path ? path : "";

    // The tables are emptied before this test, so a script that cannot be opened leaves an empty
    // script behind, not the previous one.
    if (!path || !readTextFile(path, text_)) {
        platform::showMessage("Cannot open script file!", "Error");
        return LoadOutcome::failed(kUnreadScriptReason, true);
    }
    logFile_ = std::fopen(kLogFileName, "w");
    if (!logFile_) {
        text_.clear();
        platform::showMessage("Cannot open scriptLogFile.txt!", "Error");
        return LoadOutcome::failed(kUnreadScriptReason, true);
    }
    // readLine() carries on from these two, so they must be reset before the first line is read.
    readPos_ = 0;
    atEnd_ = false;
    readAndLog();
    std::fclose(logFile_);
    logFile_ = nullptr;
    text_.clear();
    text_.shrink_to_fit();

    // This must follow the parse, since the object's start depends on the waypoints just read. It
    // also happens when the script is refused below for naming no model.
    if (clock_.restart)
        clock_.restart();
    else
        restart();

    if (object.modelFileName()[0] == '\0') {
        platform::showMessage("No object file name !", "Script Error");
        return LoadOutcome::refused(kUnreadScriptReason, true);
    }
    return LoadOutcome::loaded(0);
}

std::string ScriptRunner::actorModelPath() const
{
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // arguments.
    return ::actorModelPath(scriptPath_, object_->modelFileName());
}

void ScriptRunner::readAndLog()
{
    while (!atEnd_) parseLine();
    ScriptedObject& object = *object_;
    // The index is that of the last entry, so the count is one more: -1 gives 0 and 4 gives 5. An
    // index parked at the limit of 100 would give 101, which min brings back to 100.
    timeCount_ = std::min(timeIndex_ + 1, kMaxTimeActions);
    object.waypointCount = std::min(object.currentWaypoint + 1, ScriptedObject::kMaxWaypoints);
    writeLog();
    // Tells playStep() that playback has not begun. It has to come after the waypoint count has
    // been taken from the same field.
    object.currentWaypoint = -1;
}

void ScriptRunner::readLine()
{
    line_.clear();
    // When the limit is reached, the rest of the line stays in the text and the next call returns
    // it as a line of its own.
    while (line_.size() < kMaxLineLength) {
        if (readPos_ >= text_.size()) {
            // line_ may still hold the last characters of a text without a final line end;
            // parseLine() applies them before the loop sees atEnd_.
            atEnd_ = true;
            return;
        }
        char c = text_[readPos_++];
        line_.push_back(c);
        if (c == '\n') return;
    }
}

void ScriptRunner::parseLine()
{
    readLine();
    std::size_t start = 0;
    while (start < line_.size() && isBlank(line_[start])) ++start;
    // The word ends at the first blank, so a header must hold none: "[W][1, 2,3]" is cut to
    // "[W][1," and sets x alone, with y and z at 0.
    std::size_t end = start;
    while (end < line_.size() && !isBlank(line_[end])) ++end;
    std::string word = line_.substr(start, end - start);

    std::fputs("Hello", stdout);

    if (!word.empty() && word[0] == '[')
        applyHeader(word);
    else
        applyBody();
}

void ScriptRunner::applyHeader(const std::string& word)
{
    // The second character alone picks the section. With another letter the section stays as it
    // was, and the header still opens a new entry in it.
    if (word.size() > 1 && word[1] == 'T') section_ = ScriptSection::TimeActions;
    if (word.size() > 1 && word[1] == 'W') section_ = ScriptSection::WaypointActions;

    if (section_ == ScriptSection::TimeActions) {
        // Past the limit the index is parked one beyond the last entry. applyBody() then drops the
        // lines of the ignored entry, which would otherwise overwrite the hundredth.
        if (timeIndex_ + 1 >= kMaxTimeActions) {
            timeIndex_ = kMaxTimeActions;
            if (!timeLimitReported_)
                std::fprintf(stderr, "%s: more than %d time actions, the rest are ignored\n",
                             scriptPath_.c_str(), kMaxTimeActions);
            timeLimitReported_ = true;
            return;
        }
        TimeAction& action = timeActions_[++timeIndex_];
        // The fields sit at fixed positions and the characters between them are not checked.
        // "[T][010203][12:34:56]" gives date fields 1, 2 and 3, hour 12, minute 34 and second 56.
        action.dateField1 = headerPiece(word, 4);
        action.dateField2 = headerPiece(word, 6);
        action.dateField3 = headerPiece(word, 8);
        action.hour = headerPiece(word, 12);
        action.minute = headerPiece(word, 15);
        action.second = headerPiece(word, 18);
    } else if (section_ == ScriptSection::WaypointActions) {
        ScriptedObject& object = *object_;
        // Parked in the same way as the time index, but in the object's own field.
        if (object.currentWaypoint + 1 >= ScriptedObject::kMaxWaypoints) {
            object.currentWaypoint = ScriptedObject::kMaxWaypoints;
            if (!waypointLimitReported_)
                std::fprintf(stderr, "%s: more than %d waypoints, the rest are ignored\n",
                             scriptPath_.c_str(), ScriptedObject::kMaxWaypoints);
            waypointLimitReported_ = true;
            return;
        }
        WaypointAction& waypoint = object.waypoints[++object.currentWaypoint];
        // "[W][10,2.5,-4]" splits into "W" and "10,2.5,-4", giving x 10, y 2.5 and z -4. Missing
        // numbers become 0. As empty pieces are skipped, "[W][1,,3]" puts 3 in y and leaves z at
        // 0.
        std::vector<std::string_view> pieces = split(word, "[]");
        std::vector<std::string_view> numbers;
        if (pieces.size() > 1) numbers = split(pieces[1], ",");
        float* targets[3] = {&waypoint.x, &waypoint.y, &waypoint.z};
        for (std::size_t i = 0; i < 3; ++i)
            *targets[i] = i < numbers.size() ? toFloat(parseDouble(numbers[i])) : 0.0f;
    }
}

void ScriptRunner::applyBody()
{
    // The key runs from the first column to the first space, so an indented line or one without a
    // space is ignored. "speed 40" with its line end has the space at 5 and the value's end at 8,
    // which leaves 8 - 5 - 1 = 2 characters, "40". Later spaces belong to the value, so file names
    // may contain them.
    std::size_t space = line_.find(' ');
    if (space == std::string::npos || space == 0) return;
    std::string_view line(line_);
    std::string_view key = line.substr(0, space);
    // The value stops before the line end, or at the end of the text when the
    // last line has none.
    std::size_t valueEnd = line.size();
    if (valueEnd > 0 && line[valueEnd - 1] == '\n') --valueEnd;
    std::string value(line.substr(space + 1, valueEnd > space ? valueEnd - space - 1 : 0));

    if (section_ == ScriptSection::TimeActions) {
        // Covers both an index still at -1 and one parked at the limit.
        if (timeIndex_ < 0 || timeIndex_ >= kMaxTimeActions) return;
        TimeAction& action = timeActions_[timeIndex_];
        if (key == "object") {
            std::size_t length = std::min(value.size(), kObjectNameLength);
            // Clearing the whole array first ends the name with a zero and removes the tail of a
            // longer name given earlier for the same entry.
            std::memset(action.objectName, 0, sizeof action.objectName);
            std::memcpy(action.objectName, value.data(), length);
        } else if (key == "speed") {
            // Speeds are read as whole numbers: "speed 2.7" gives 2.
            action.speed = static_cast<float>(parseInt(value));
        }
    } else if (section_ == ScriptSection::WaypointActions) {
        ScriptedObject& object = *object_;
        // The two names belong to the scripted object and not to a waypoint, so they are taken
        // before the index is checked, even under a waypoint beyond the limit.
        if (key == "object") {
            object.setName(value.c_str());
            return;
        }
        if (key == "objectFile") {
            object.setModelFileName(value.c_str());
            return;
        }
        int index = object.currentWaypoint;
        if (index < 0 || index >= ScriptedObject::kMaxWaypoints) return;
        WaypointAction& waypoint = object.waypoints[index];
        if (key == "speed")
            waypoint.speed = static_cast<float>(parseInt(value));
        else if (key == "distance")
            waypoint.distance = static_cast<float>(parseInt(value));
        else if (key == "heading")
            waypoint.heading = static_cast<float>(parseInt(value));
    }
}

// Needs the open log and the final counts, so readAndLog() calls it after setting both counts and
// before the log is closed.
void ScriptRunner::writeLog()
{
    std::FILE* log = logFile_;
    for (int i = 0; i < timeCount_; ++i) {
        const TimeAction& action = timeActions_[i];
        printC(log, "\n\n");
        printC(log, "\nDate: %d/%d/%d", action.dateField1, action.dateField2, action.dateField3);
        printC(log, "\nTime: %d:%d:%d", action.hour, action.minute, action.second);
        printC(log, "\nobject: %s", action.objectName);
        printC(log, "\nspeed: %d", toWhole(action.speed));
    }
    printC(log, "\n\nNumber of timeActions: %d", timeCount_);
    const ScriptedObject& object = *object_;
    for (int i = 0; i < object.waypointCount; ++i) {
        const WaypointAction& waypoint = object.waypoints[i];
        printC(log, "\n\n");
        printC(log, "\nPosition: %.1f/%.1f/%.1f", waypoint.x, waypoint.y, waypoint.z);
        printC(log, "\nobject: %s", object.name());
        printC(log, "\nspeed: %.0f", waypoint.speed);
        printC(log, "\ndistance: %.0f", waypoint.distance);
        printC(log, "\nheading: %.0f", waypoint.heading);
    }
    printC(log, "\n\nNumber of waypointActions: %d", object.waypointCount);
}

int ScriptRunner::restart()
{
    object_->resetToStart();
    return 1;
}

int ScriptRunner::playStep()
{
    // The time is taken before any early return, so ticks that pass while the clock is stopped are
    // used up and the object does not jump when it runs again.
    platform::Tick now = platform::tick();
    platform::Tick elapsed = now - lastTick_;
    timeStep_ = static_cast<float>(elapsed) * kTickFactor;
    lastTick_ = platform::tick();

    ScriptedObject& object = *object_;
    if (object.waypointCount <= 0) {
        object.setSpeed(0.0f);
        return 1;
    }
    if (!clock_.running || !clock_.running()) return 1;

    // A speed of 50 over 20 ticks gives 50 * 0.02 = 1 unit.
    stepDistance_ = static_cast<float>(object.getSpeed() * timeStep_);
    double h = object.getHeadingRadians();
    double p = object.getPitchRadians();
    // Heading 0 points along -z and a quarter turn along +x. The horizontal move is the whole step
    // whatever the pitch, which matches remainingDistance, itself a horizontal length.
    object.setPosition(object.getX() + std::sin(h) * stepDistance_,
                       object.getY() + std::sin(p) * stepDistance_,
                       object.getZ() - std::cos(h) * stepDistance_);
    object.remainingDistance -= stepDistance_;
    // The leg goes on until its distance falls below zero; at speed 0 it does not fall, so the leg
    // does not end. The test for -1 lets the first call through whatever distance is left over.
    if (object.remainingDistance >= 0.0f && object.currentWaypoint != -1) return 1;

    int count = std::min(object.waypointCount, ScriptedObject::kMaxWaypoints);
    // At the last waypoint the object stops, and later steps end here too.
    if (object.currentWaypoint >= count - 1) {
        object.setSpeed(0.0f);
        return 1;
    }
    object.currentWaypoint += 1;
    // The first leg starts by placing the object on waypoint 0 and aiming at 1. With three
    // waypoints the index goes from -1 to 1, then to 2, and stays there.
    if (object.currentWaypoint == 0) {
        const WaypointAction& first = object.waypoints[0];
        object.setPosition(Position{first.x, first.y, first.z});
        object.currentWaypoint = 1;
        // A single waypoint has no leg: the object stays there.
        if (count < 2) {
            object.setSpeed(0.0f);
            return 1;
        }
    }

    const WaypointAction& target = object.waypoints[object.currentWaypoint];
    Position to{target.x, target.y, target.z};
    // The leg starts from where the object really is, which may be slightly past the last
    // waypoint, so an overshoot is corrected by the new aim and does not add up.
    Position from = object.getPosition();
    // A leg runs at the speed of the waypoint it leaves, not of the one it approaches.
    object.setSpeed(object.waypoints[object.currentWaypoint - 1].speed);
    double dx = static_cast<double>(to.x) - from.x;
    double dy = static_cast<double>(to.y) - from.y;
    double dz = static_cast<double>(to.z) - from.z;
    double horizontal = std::sqrt(dx * dx + dz * dz);
    double full = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A leg of no length keeps the pitch as well as the heading.
    if (full > 0.0) {
        // min guards against a quotient rounded just above 1, for which acos gives NaN. A
        // horizontal 4 with a rise of 3 has a full length of 5, and acos(0.8) is about 36.9
        // degrees; acos carries no sign, so a descent is negated next.
        double pitch = std::acos(std::min(1.0, horizontal / full)) * kRadToDeg;
        if (from.y > to.y) pitch = -pitch;
        object.setPitch(pitch);
    }
    object.headTowards(from, to, horizontal);
    object.remainingDistance = static_cast<float>(horizontal);
    return 1;
}
