// The box and facing of what is drawn, as the framing and the bounds of the
// loaded models gather them.
#pragma once

#include "navigation/Framing.h"

class SceneModel;

// What a walk over placed triangles gathers: their box and, when asked for,
// their facing, both in one frame.
struct Extent {
    BoundingBox box;
    FacingSum facing;

    void add(const Extent& other)
    {
        box.add(other.box);
        facing.add(other.facing);
    }
};

// The extent of the document's node trees as drawing walks them, under the
// model's base transform (render/RendererView.cpp).
Extent documentExtent(const SceneModel& model, bool withFacing);
