// STUB header: the loaded COLLADA document.
#pragma once
class SceneModel {
public:
    void draw();
};
