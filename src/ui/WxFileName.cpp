#include "ui/WxFileName.h"

#include <dlfcn.h>

#include <wx/filedlg.h>

namespace {

// GTK's and GLib's own functions, found in the running process (the toolkit
// brought them); null where it did not.
using GetFilename = char* (*)(void* chooser);
using Free = void (*)(void* memory);

template <typename Function>
Function processFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

std::string chosenFileBytes(const wxFileDialog& dialog)
{
    static const GetFilename getFilename = processFunction<GetFilename>("gtk_file_chooser_get_filename");
    static const Free release = processFunction<Free>("g_free");
    // The dialog's widget is GTK's file chooser dialog.
    void* chooser = dialog.GetHandle();
    if (getFilename && release && chooser) {
        char* name = getFilename(chooser);
        if (!name) return std::string();
        std::string bytes(name);
        release(name);
        return bytes;
    }
    return fileNameBytes(dialog.GetPath());
}
