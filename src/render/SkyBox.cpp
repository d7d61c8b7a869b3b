// STUB: replaced by the sky box implementation.
#include "render/SkyBox.h"
void SkyBox::load(const TextureTable&) {}
void SkyBox::draw(const TextureTable&) const {}
