/*
 * Shows the screen size as text and can rescale the screen by a quality level's factor. The size
 * last shown is remembered, so update rewrites the text only when the screen differs from it.
 */
#include "ui/Res.h"

#include "platform/Render.h"
#include "ui/SettingsView.h"

using namespace eng;

void Res::show() {
    Resolution r = Screen::currentResolution();
    shownW_ = r.width;
    shownH_ = r.height;
    if (infoText) infoText->setText(SettingsView::ResolutionText(r));
}

void Res::start() { show(); }

void Res::update() {
    if (Screen::width() != shownW_ || Screen::height() != shownH_) show();
}

void Res::SetScreenResulation(int qualityIndex) {
    if (qualityIndex >= 0 && qualityIndex <= 3) resulation_multi = SettingsView::ResolutionFactor(qualityIndex);
    SettingsView::ApplyResolutionFactor(resulation_multi);
    show();
}
