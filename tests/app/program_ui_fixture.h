// The dialog manager of the test's screens set up for a test: a recording
// painter, the screens' mouse, a registry of its own, the shipped layouts
// named given in a scratch installation.
#pragma once

#include "platform/file.h"
#include "tests/ui/ui_driver.h"
#include "ui/dialog_manager.h"

#include <initializer_list>
#include <string>

class ProgramUi {
public:
    explicit ProgramUi(std::initializer_list<const char*> layouts) {
        plat::Clock::UseFake(1000);
        manager().SetPainter(&painter);
        manager().SetSoundPlayer(&sounds);
        manager().SetRegistry(&registry);
        manager().SetScreenSize(1024, 768);
        // The shipped layouts' images, opaque, large enough for any widget.
        for (const char* image : {"ui_dialog.tga", "ui_button.tga", "ui_row.tga", "ui_arrow_up.tga",
                                  "ui_arrow_down.tga", "ui_bar.tga", "ui_bar_fill.tga"})
            painter.images[image] = {600, 600, true};
        for (const char* layout : layouts) {
            std::string text;
            if (!plat::ReadWholeFile(std::string("gamedata/uif/") + layout + ".uif", text))
                throw std::runtime_error(std::string("no shipped layout ") + layout);
            install.Write(std::string("uif/") + layout + ".uif", text);
        }
        if (!install.MountFolder())
            throw std::runtime_error("cannot mount the scratch folder");
    }
    // The dialogs draw into the painter and play into the sounds: they go
    // first.
    ~ProgramUi() {
        manager().DestroyAllDialogs();
        manager().SetSoundPlayer(nullptr);
        plat::Clock::UseReal();
    }
    ProgramUi(const ProgramUi&) = delete;
    ProgramUi& operator=(const ProgramUi&) = delete;

    static DialogManager& manager() { return DialogManager::Program(); }

    void Frame() {
        plat::Clock::Advance(16);
        manager().TakeInputSnapshot();
        manager().UpdateDialogs();
        manager().DrawDialogs();
        mouse.ConsumeMouseEvents();
        manager().ClearUiKeyInput();
    }
    void Key(uint32_t key) {
        manager().SetUiKeyInput(key, 0);
        Frame();
    }
    // Presses and releases the widget's centre on two frames.
    void Click(const UifControl& control) {
        const UiRect r = control.GetLayoutRecord().Rect;
        const UiPoint at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        mouse.RecordMove(at, 0);
        mouse.RecordPress(MouseInput::Button::Left, at, 0, UiDriver::kScreen);
        Frame();
        mouse.RecordRelease(MouseInput::Button::Left, at, 0, UiDriver::kScreen);
        Frame();
    }

    ScratchInstall install;
    RecordingPainter painter;
    RecordingSounds sounds;
    MouseInput& mouse = MouseInput::Program();
    HandlerRegistry registry;
};
