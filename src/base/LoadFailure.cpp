/*
 * Composes the two error boxes for a load that had to stop, with the path in the text;
 * loadWithinMemory() calls the second one from its catch block.
 */
#include "base/LoadFailure.h"

#include "platform/Platform.h"

void reportFileChanged(const std::string& path)
{
    platform::showMessage(path + " changed while it was read", "Error", platform::MessageIcon::Error,
                          platform::MessageOwner::Focus);
}

void reportOutOfMemory(const std::string& path)
{
    platform::showMessage("Not enough memory to read " + path, "Error", platform::MessageIcon::Error,
                          platform::MessageOwner::Focus);
}
