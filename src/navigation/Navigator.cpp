// STUB
#include "navigation/Navigator.h"
Navigator::Navigator() : viewpoint_(std::make_unique<Viewpoint>()) { viewpoint_->setPosition(0, 30, 100); }
Navigator::~Navigator() = default;
void Navigator::headingStep(double s) { viewpoint_->setHeading(viewpoint_->getHeading() + s); }
void Navigator::stickPitchStep(double s) { viewpoint_->setPitch(viewpoint_->getPitch() + s); }
void Navigator::rollStep(double) {}
void Navigator::strafeLeft(double) {}
void Navigator::strafeRight(double) {}
void Navigator::moveUp(double d) { viewpoint_->setPosition(viewpoint_->getX(), viewpoint_->getY() + d, viewpoint_->getZ()); }
void Navigator::moveDown(double d) { moveUp(-d); }
void Navigator::moveForward(float) {}
void Navigator::moveBackward(float) {}
void Navigator::step() {}
