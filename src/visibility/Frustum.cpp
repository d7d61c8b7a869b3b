// STUB
#include "visibility/Frustum.h"
Frustum::Frustum() = default;
Frustum::~Frustum() = default;
void Frustum::extract() {}
void Frustum::extractFrom(const float*, const float*) {}
int Frustum::classifySphere(const float*, float) const { return 1; }
bool Frustum::boxVisible(const float*, float) const { return true; }
