#pragma once

#include "graphic.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

    // Off by default, so that a picture streams from its file and is never held whole. On, each
    // file's bytes are read once and kept with its picture, so that ChangePlacement can place the
    // picture again exactly as a fresh load would, whatever happens to the file meanwhile.
    void SetKeepFileBytes(bool keep) { keepFileBytes_ = keep; }
    // Sets the placement and, when the current picture's bytes are kept, reads it again in the new
    // placement from them. Should that raise, the picture and the placement stay as they were.
    void ChangePlacement(TPlacement placement);

    // Called after the picture changed.
    std::function<void()> OnChange;

private:
    using TCreate = std::unique_ptr<TGraphic> (*)();
    // Reads a picture of the kind `create` makes from `stream` in the current placement.
    std::unique_ptr<TGraphic> Read(TCreate create, TStream& stream) const;

    std::unique_ptr<TGraphic> graphic_;
    TPlacement placement_ = TPlacement::ActualSize;
    bool keepFileBytes_ = false;
    // The current picture's kind and, when kept, its file's bytes.
    TCreate create_ = nullptr;
    std::shared_ptr<const std::vector<std::uint8_t>> fileBytes_;
};
