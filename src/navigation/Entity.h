// Positioned, oriented things of the world: the eye (Viewpoint) and the
// scripted object. y is up; heading 0 faces -z and grows clockwise seen from
// above; positive pitch is nose up. Degrees and radians are converted with
// pi taken as 3.1415 everywhere.
#pragma once

#include <array>

constexpr double kDegToRad = 0.01745277777777778;
constexpr double kRadToDeg = 57.297469361769856;

struct Position {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class Entity {
public:
    Entity();
    virtual ~Entity();

    float getX() const { return x_; }
    float getY() const { return y_; }
    float getZ() const { return z_; }
    Position getPosition() const { return {x_, y_, z_}; }
    void setPosition(double x, double y, double z);
    void setPosition(const Position& p);

    double getHeading() const { return heading_; }
    double getHeadingRadians() const { return headingRadians_; }
    void setHeading(double degrees);
    double getPitch() const { return pitch_; }
    double getPitchRadians() const { return pitchRadians_; }
    void setPitch(double degrees);
    double getRoll() const { return roll_; }
    double getRollRadians() const { return rollRadians_; }
    void setRoll(double degrees);

    // Heading = bearing(from, to, divisor) through setHeading. A divisor that
    // is not positive (target straight above, below or at the start) leaves
    // the heading as it is.
    void headTowards(const Position& from, const Position& to, double divisor);

    double getSpeed() const { return speed_; }
    void setSpeed(float speed) { speed_ = speed; }

    // Zero-terminated texts of at most 79 characters (scripted object).
    const char* name() const { return name_.data(); }
    void setName(const char* text);
    const char* modelFileName() const { return modelFileName_.data(); }
    void setModelFileName(const char* text);

private:
    double heading_ = 0.0;
    double headingRadians_ = 0.0;
    double pitch_ = 0.0;
    double pitchRadians_ = 0.0;
    double roll_ = 0.0;
    double rollRadians_ = 0.0;
    double speed_ = 0.0;
    float x_ = 0.0f;
    float y_ = 0.0f;
    float z_ = 0.0f;
    std::array<char, 80> name_{};
    std::array<char, 80> modelFileName_{};
};

// The bearing from p to t, in degrees before normalisation (0 to 360): the
// whole part of |dx| over the divisor gives the angle off the z axis, the
// signs of dx and dz the quadrant. The divisor is a length the caller picks
// (straight-line or horizontal distance) and must be positive.
double bearing(const Position& p, const Position& t, double divisor);

class Viewpoint : public Entity {
public:
    ~Viewpoint() override;
    int getViewYawOffset() const { return viewYawOffset_; }
    void setViewYawOffset(int degrees) { viewYawOffset_ = degrees; }
    int getViewPitchOffset() const { return viewPitchOffset_; }
    void setViewPitchOffset(int degrees) { viewPitchOffset_ = degrees; }

private:
    int viewYawOffset_ = 0;
    int viewPitchOffset_ = 0;
};

struct WaypointAction {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float speed = 0.0f;
    float heading = 0.0f;
    float distance = 0.0f;
};

class ScriptedObject : public Entity {
public:
    static constexpr int kMaxWaypoints = 100;

    ScriptedObject();
    ~ScriptedObject() override;

    // Back to waypoint 0 facing waypoint 1 (the origin, heading 0 without
    // waypoints), speed 0, before the first leg.
    void resetToStart();

    std::array<WaypointAction, kMaxWaypoints> waypoints{};
    int waypointCount = 0;
    int currentWaypoint = -1;
    float remainingDistance = 0.0f;
};
