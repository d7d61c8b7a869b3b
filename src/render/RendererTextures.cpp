/*
 * Passes texture and sky box calls on to the renderer's one texture table, which the COLLADA
 * loader is handed as well.
 */
#include "render/Renderer.h"
#include "render/SkyBox.h"
#include "render/TextureTable.h"

void Renderer::setTextureDirectory(const std::string& directory)
{
    textures_->setDirectory(directory);
}

const std::string& Renderer::textureDirectory() const
{
    return textures_->directory();
}

int Renderer::loadTexture(const std::string& name, const std::string& file)
{
    return textures_->load(name, file);
}

unsigned Renderer::findTexture(const std::string& name) const
{
    return textures_->find(name);
}

// loadColladaDocument() calls this before the loader runs, so the release stands even when that
// load fails.
void Renderer::releaseTextures()
{
    textures_->release();
}

unsigned Renderer::textureId(int index) const
{
    return textures_->id(index);
}

void Renderer::loadSkyBox()
{
    skyBox_->load(*textures_, dataFolder_);
}

void Renderer::drawSkyBox()
{
    skyBox_->draw(*textures_);
}
