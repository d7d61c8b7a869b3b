// The eye and how it moves: discrete moves from the input handlers, a
// continuous movement mode and a small aircraft-like flight model integrated
// once per frame over real elapsed time.
#pragma once

#include <memory>

#include "navigation/Entity.h"

class Navigator {
public:
    Navigator();
    virtual ~Navigator();

    Viewpoint* getViewpoint() { return viewpoint_.get(); }

    void headingStep(double s);
    void stickPitchStep(double s);
    void rollStep(double s);
    void strafeLeft(double d);
    void strafeRight(double d);
    void moveUp(double d);
    void moveDown(double d);
    void moveForward(float d);
    void moveBackward(float d);

    // 0 none, 1 forward, 2 backward, 3 strafe left, 4 strafe right.
    void setMovementMode(int mode) { movementMode_ = mode; }
    int movementMode() const { return movementMode_; }
    void setThrust(float t) { thrust_ = t; }
    double thrust() const { return thrust_; }

    // Once per frame, after the script's playback step: the movement mode,
    // then (unless frozen) the flight model.
    void step();

    double getSpeed() const { return speed_; }
    // Flight speed in world units per second, as a previous step leaves it;
    // the next integrating step applies the limits 50 and 200 first.
    void setSpeed(double speed) { speed_ = speed; }
    double getPathPitch() const { return pathPitch_; }
    double getIncidenceAngle() const { return incidenceAngle_; }
    double getVerticalSpeed() const { return 0.0; }
    double getPathAngle() const { return pathAngle_; }
    bool isFrozen() const { return frozen_; }
    void toggleFreeze() { frozen_ = !frozen_; }

private:
    std::unique_ptr<Viewpoint> viewpoint_;
    int movementMode_ = 0;
    double thrust_ = 10000.0;
    double dragCoefficient_ = 0.03177;
    double inducedDragCoefficient_ = 47675107.0;
    double speed_ = 77.0;
    double lastTick_ = 0.0;
    double mass_ = 2500.0;
    double incidenceAngle_ = 10.0;
    double pathAngle_ = 0.0;
    double pathPitch_ = 0.0;
    bool frozen_ = true;
};
