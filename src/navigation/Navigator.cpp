/*
 * Moves one owned eye, both by direct steps and by a simple flight model. The step functions read
 * the eye's current pose and write a changed one back, so their effects add up. step first applies
 * the movement mode, even when frozen, then computes forces from pitch and speed, and from them
 * the path angle, speed, heading and position. The flight speed and last tick live here, while
 * pitch and roll on the eye act as the controls.
 */
#include "navigation/Navigator.h"

#include <cmath>

#include "platform/Platform.h"

namespace {

constexpr double kLiftSlope = 0.1;        // per degree of incidence
constexpr double kLiftOffset = 3.0;       // degrees
constexpr double kLiftFactor = 2.5;
constexpr double kGravity = 9.81;
constexpr double kTurnFactor = 0.1;       // heading degrees per second per degree of roll
constexpr double kMinSpeed = 50.0;
constexpr double kMaxSpeed = 200.0;
constexpr double kMaxTimeStep = 1.0;      // seconds
constexpr double kTickFactor = 0.001;     // seconds per tick
constexpr double kStrafeAngle = 1.57;     // radians, as the model has always used
constexpr float kContinuousStep = 0.3f;

}  // namespace

Navigator::Navigator()
    : viewpoint_(std::make_unique<Viewpoint>()),
      lastTick_(static_cast<double>(platform::tick()))
{
    viewpoint_->setPosition(0.0, 30.0, 100.0);
}

Navigator::~Navigator() = default;

void Navigator::headingStep(double s)
{
    viewpoint_->setHeading(viewpoint_->getHeading() + s);
}

void Navigator::stickPitchStep(double s)
{
    double heading = viewpoint_->getHeading();
    double pitch = viewpoint_->getPitch();
    double roll = viewpoint_->getRollRadians();
    // Roll splits the stick between the axes: level, the whole step goes to pitch; at 30 degrees
    // of roll a step of 2 adds about 1 to heading and 1.73 to pitch.
    viewpoint_->setHeading(heading + std::sin(roll) * s);
    viewpoint_->setPitch(pitch + std::cos(roll) * s);
}

void Navigator::rollStep(double s)
{
    viewpoint_->setRoll(viewpoint_->getRoll() + s);
}

void Navigator::strafeLeft(double d)
{
    // A quarter turn left of the heading; at heading 0 the eye moves towards -x. Height is kept.
    double r = viewpoint_->getHeadingRadians() - kStrafeAngle;
    viewpoint_->setPosition(viewpoint_->getX() + std::sin(r) * d, viewpoint_->getY(),
                            viewpoint_->getZ() - std::cos(r) * d);
}

void Navigator::strafeRight(double d)
{
    double r = viewpoint_->getHeadingRadians() + kStrafeAngle;
    viewpoint_->setPosition(viewpoint_->getX() + std::sin(r) * d, viewpoint_->getY(),
                            viewpoint_->getZ() - std::cos(r) * d);
}

void Navigator::moveUp(double d)
{
    viewpoint_->setPosition(viewpoint_->getX(), viewpoint_->getY() + d, viewpoint_->getZ());
}

void Navigator::moveDown(double d)
{
    viewpoint_->setPosition(viewpoint_->getX(), viewpoint_->getY() - d, viewpoint_->getZ());
}

void Navigator::moveForward(float d)
{
    double h = viewpoint_->getHeadingRadians();
    double p = viewpoint_->getPitchRadians();
    double step = d;
    // Pitch adds height without shortening the horizontal part: at 30 degrees a step of 1 goes 1
    // across and about 0.5 up. z is subtracted because heading 0 faces -z.
    viewpoint_->setPosition(viewpoint_->getX() + std::sin(h) * step,
                            viewpoint_->getY() + std::sin(p) * step,
                            viewpoint_->getZ() - std::cos(h) * step);
}

void Navigator::moveBackward(float d)
{
    double h = viewpoint_->getHeadingRadians();
    double p = viewpoint_->getPitchRadians();
    double step = d;
    viewpoint_->setPosition(viewpoint_->getX() - std::sin(h) * step,
                            viewpoint_->getY() - std::sin(p) * step,
                            viewpoint_->getZ() + std::cos(h) * step);
}

void Navigator::step()
{
    // These moves are 0.3 units per call, not scaled by elapsed time.
    switch (movementMode_) {
    case 1: moveForward(kContinuousStep); break;
    case 2: moveBackward(kContinuousStep); break;
    case 3: strafeLeft(kContinuousStep); break;
    case 4: strafeRight(kContinuousStep); break;
    default: break;
    }

    // lastTick_ stands still while frozen, so the first step after unfreezing measures the whole
    // pause and relies on the one second cap below.
    if (frozen_) return;

    incidenceAngle_ = viewpoint_->getPitch();
    // Lift vanishes at a pitch of -3 degrees; at pitch 0 the coefficient is 0.3.
    double liftCoefficient = (incidenceAngle_ + kLiftOffset) * kLiftSlope;
    double speedSquared = speed_ * speed_;
    double lift = liftCoefficient * speedSquared * kLiftFactor;
    // The first term falls with speed and the second grows, so drag is high at both ends of the
    // speed range.
    double drag = inducedDragCoefficient_ / speedSquared + speedSquared * dragCoefficient_;
    double net = thrust_ - drag;
    double weight = mass_ * kGravity;
    // Nose up, part of the weight pulls back against thrust; nose down, it adds to it.
    net += -weight * std::sin(viewpoint_->getPitchRadians());
    double vertical = lift - weight;
    // The quotient's arc tangent folded to the sign of the vertical force,
    // not a two-argument arc tangent.
    double sign = vertical > 0.0 ? 1.0 : -1.0;
    pathAngle_ = sign * std::fabs(std::atan(vertical / net));
    pathPitch_ = pathAngle_ * kRadToDeg;

    if (speed_ < kMinSpeed) speed_ = kMinSpeed;
    if (speed_ > kMaxSpeed) speed_ = kMaxSpeed;
    double acceleration = net / mass_;

    // The tick is a 32-bit count: its difference is taken modulo 2^32 so
    // that the counter's wrap gives a normal step instead of a huge negative
    // one. lastTick_ always holds a tick, so nothing else changes.
    platform::Tick now = platform::tick();
    // With the last tick at 4294967290 and now at 10, the difference is 16 ticks, or 0.016
    // seconds.
    platform::Tick elapsed = now - static_cast<platform::Tick>(lastTick_);
    double timeStep = static_cast<double>(elapsed) * kTickFactor;
    if (timeStep > kMaxTimeStep) timeStep = kMaxTimeStep;
    lastTick_ = static_cast<double>(platform::tick());

    speed_ += timeStep * acceleration;
    // A roll of 30 degrees turns the heading by 3 degrees per second. This precedes the move,
    // which therefore follows the new heading.
    viewpoint_->setHeading(viewpoint_->getHeading() + (viewpoint_->getRoll() * kTurnFactor) * timeStep);
    double d = timeStep * speed_;
    double h = viewpoint_->getHeadingRadians();
    // Height follows the path angle from the forces, not the pitch, so the eye can sink with its
    // nose up.
    viewpoint_->setPosition(viewpoint_->getX() + std::sin(h) * d,
                            viewpoint_->getY() + std::sin(pathAngle_) * d,
                            viewpoint_->getZ() - std::cos(h) * d);
}
