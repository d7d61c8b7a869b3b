#include "navigation/Entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Copies at most size - 1 characters and terminates.
template <std::size_t N>
void copyText(std::array<char, N>& field, const char* text)
{
    field.fill('\0');
    if (!text) return;
    std::size_t length = std::min(std::strlen(text), N - 1);
    std::memcpy(field.data(), text, length);
}

// One correction only: inputs outside (-540, 540) stay outside [-180, 180].
double foldHalfTurn(double degrees)
{
    if (degrees > 180.0) degrees -= 360.0;
    if (degrees < -180.0) degrees += 360.0;
    return degrees;
}

}  // namespace

Entity::Entity() = default;
Entity::~Entity() = default;

void Entity::setPosition(double x, double y, double z)
{
    x_ = static_cast<float>(x);
    y_ = static_cast<float>(y);
    z_ = static_cast<float>(z);
}

void Entity::setPosition(const Position& p)
{
    x_ = p.x;
    y_ = p.y;
    z_ = p.z;
}

void Entity::setHeading(double degrees)
{
    // One correction only: [0, 360) for inputs in [-360, 720).
    if (degrees >= 360.0)
        heading_ = degrees - 360.0;
    else if (degrees < 0.0)
        heading_ = degrees + 360.0;
    else
        heading_ = degrees;
    headingRadians_ = heading_ * kDegToRad;
}

void Entity::setPitch(double degrees)
{
    pitch_ = foldHalfTurn(degrees);
    pitchRadians_ = pitch_ * kDegToRad;
}

void Entity::setRoll(double degrees)
{
    roll_ = foldHalfTurn(degrees);
    rollRadians_ = roll_ * kDegToRad;
}

void Entity::headTowards(const Position& from, const Position& to, double divisor)
{
    if (!(divisor > 0.0)) return;
    setHeading(bearing(from, to, divisor));
}

void Entity::setName(const char* text) { copyText(name_, text); }
void Entity::setModelFileName(const char* text) { copyText(modelFileName_, text); }

double bearing(const Position& p, const Position& t, double divisor)
{
    double dx = static_cast<double>(t.x) - p.x;
    double dz = static_cast<double>(t.z) - p.z;
    // Truncated in floating point: a cast to int would overflow on huge
    // coordinates read from a file.
    double n = std::trunc(std::fabs(dx));
    // n never exceeds a distance that includes dx; the clamp only keeps asin
    // in its domain for a divisor shorter than that.
    double a = std::asin(std::min(1.0, n / divisor)) * kRadToDeg;
    if (dx > 0.0) return dz > 0.0 ? 180.0 - a : a;
    if (dx < 0.0) return dz > 0.0 ? 180.0 + a : 360.0 - a;
    return dz > 0.0 ? 180.0 : 0.0;
}

Viewpoint::~Viewpoint() = default;

ScriptedObject::ScriptedObject()
{
    setName("");
    setModelFileName("");
    waypointCount = 0;
    resetToStart();
}

ScriptedObject::~ScriptedObject() = default;

void ScriptedObject::resetToStart()
{
    setSpeed(0.0f);
    currentWaypoint = -1;
    remainingDistance = 0.0f;
    int count = std::min(waypointCount, kMaxWaypoints);
    if (count <= 0) {
        setPosition(0.0, 0.0, 0.0);
        setHeading(0.0);
        return;
    }
    const WaypointAction& w0 = waypoints[0];
    Position start{w0.x, w0.y, w0.z};
    setPosition(start);
    // With a single waypoint there is no leg to face: the heading stays.
    if (count < 2) return;
    const WaypointAction& w1 = waypoints[1];
    Position next{w1.x, w1.y, w1.z};
    double dx = static_cast<double>(w1.x) - w0.x;
    double dy = static_cast<double>(w1.y) - w0.y;
    double dz = static_cast<double>(w1.z) - w0.z;
    double length = std::sqrt(dz * dz + dy * dy + dx * dx);
    remainingDistance = static_cast<float>(length);
    headTowards(start, next, length);
}
