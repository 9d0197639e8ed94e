#pragma once

#include "graphic.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The extension a picture kind is chosen by: the text after the last "." of the name when no "/"
// follows it, in lower case; empty otherwise.
std::string PictureExtension(std::string_view fileName);

// Holds at most one picture. A new one replaces the old only when its file was read without error.
class TPicture {
public:
    // Reads the file into a new picture of the kind its extension names; raises on any refusal and
    // then keeps the old picture.
    void LoadFromFile(const std::string& fileName);

    TGraphic* Graphic() const { return graphic_.get(); }
    // How pictures loaded from now on are placed in the box.
    void SetPlacement(TPlacement placement) { placement_ = placement; }
    TPlacement Placement() const { return placement_; }
    // Called after the picture changed.
    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
    TPlacement placement_ = TPlacement::ActualSize;
};
