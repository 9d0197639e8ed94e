#pragma once

#include "framing.h"
#include "graphic.h"
#include "picture_kinds.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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
    // The same for a picture held in memory (standard input), of the kind `extension` names; its
    // bytes are kept with it when SetKeepFileBytes is on.
    void LoadFromBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string_view extension);

    TGraphic* Graphic() const { return graphic_.get(); }
    // How pictures loaded from now on are placed in the box.
    void SetPlacement(TPlacement placement) { placement_ = placement; }
    TPlacement Placement() const { return placement_; }
    // The box's size, the device's: set before loading (a change needs the picture read again).
    void SetBoxSize(TSize box) { box_ = box; }
    TSize BoxSize() const { return box_; }
    // Sets the box's size and, when the current picture's bytes are kept, reads it again for that box.
    // Should that raise, the picture and the size stay as they were.
    void ChangeBoxSize(TSize box);

    // Off by default, so that a picture streams from its file and is never held whole. On, each
    // file's bytes are read once and kept with its picture, so that ChangePlacement can place the
    // picture again exactly as a fresh load would, whatever happens to the file meanwhile.
    void SetKeepFileBytes(bool keep) { keepFileBytes_ = keep; }
    // Sets the placement and, when the current picture's bytes are kept, reads it again in the new
    // placement from them. Should that raise, the picture and the placement stay as they were.
    void ChangePlacement(TPlacement placement);

    // How pictures loaded from now on are framed (none: not at all). `whole`: readers keep all of
    // the placed picture when it is small enough, so that moving it only composes the box again.
    void SetFraming(std::shared_ptr<const TFraming> framing, bool whole);
    const std::shared_ptr<const TFraming>& Framing() const { return framing_; }
    // Sets the framing and, when the current picture's bytes are kept and the part its reader keeps
    // changes, reads it again from them. Should that raise, the picture and the framing stay.
    void ChangeFraming(std::shared_ptr<const TFraming> framing);

    // Off by default. On, a photo whose EXIF block says it is to be turned to stand upright (a
    // JPEG's orientation) is turned so before the framing turns it; a damaged block is ignored with
    // a warning.
    void SetFollowOrientation(bool follow) { followOrientation_ = follow; }
    bool FollowOrientation() const { return followOrientation_; }
    // Sets it and, when the current picture's bytes are kept, reads it again. Should that raise, the
    // picture and the setting stay as they were.
    void ChangeFollowOrientation(bool follow);
    // The framing as the current picture is shown with it: turned upright first when it is followed.
    TFraming Oriented(const TFraming& framing) const;
    // The reader's warnings, and that of a damaged orientation being followed.
    std::vector<std::string> Warnings() const;

    // Called after the picture changed.
    std::function<void()> OnChange;

private:
    // Sets a setting the reader depends on and, when it changed, reads the kept file again; a refusal
    // puts the old value back.
    template <typename T> void ChangeAndReadAgain(T& setting, T value);
    // Reads a picture of `kind` from `stream` in the current placement, turned upright by
    // `orientation` (1: as stored).
    std::unique_ptr<TGraphic> Read(const TPictureKind& kind, TStream& stream, int orientation) const;
    // The orientation of a picture of `kind` in `stream`, when it is followed.
    struct TOrientation {
        int value = 1;
        std::string warning;
    };
    TOrientation OrientationOf(const TPictureKind& kind, TStream& stream) const;

    std::unique_ptr<TGraphic> graphic_;
    TPlacement placement_ = TPlacement::ActualSize;
    TSize box_ = DefaultBoxSize;
    std::shared_ptr<const TFraming> framing_;
    bool whole_ = false;
    bool keepFileBytes_ = false;
    // The current picture's kind and, when kept, its file's bytes.
    const TPictureKind* kind_ = nullptr;
    std::shared_ptr<const std::vector<std::uint8_t>> fileBytes_;
    bool followOrientation_ = false;
    TOrientation orientation_;
};
