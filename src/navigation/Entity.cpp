// STUB
#include "navigation/Entity.h"
Entity::Entity() = default;
Entity::~Entity() = default;
void Entity::setPosition(double x, double y, double z) { x_ = float(x); y_ = float(y); z_ = float(z); }
void Entity::setPosition(const Position& p) { x_ = p.x; y_ = p.y; z_ = p.z; }
void Entity::setHeading(double d) { heading_ = d; headingRadians_ = d * kDegToRad; }
void Entity::setPitch(double d) { pitch_ = d; pitchRadians_ = d * kDegToRad; }
void Entity::setRoll(double d) { roll_ = d; rollRadians_ = d * kDegToRad; }
void Entity::setName(const char*) {}
void Entity::setModelFileName(const char*) {}
Viewpoint::~Viewpoint() = default;
ScriptedObject::ScriptedObject() = default;
ScriptedObject::~ScriptedObject() = default;
void ScriptedObject::resetToStart() {}
