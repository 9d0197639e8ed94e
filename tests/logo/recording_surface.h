/*
 * Stands in for the screen and the save dialog, so that the logo code runs without a window. The
 * surface answers reads from a function of the coordinates until a pixel is painted, and logs both
 * kinds of call; the prompt gives a fixed answer and counts its showings.
 */
#pragma once

#include "logo.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

// An in-memory surface: reads come from a colour function, every call is recorded.
class RecordingSurface : public PixelSurface {
public:
    explicit RecordingSurface(std::function<ColorValue(int, int)> colourAt)
        : colourAt_(std::move(colourAt)) {}

    ColorValue ReadPixel(int x, int y) override {
        reads.emplace_back(x, y);
        auto painted = paints.find({x, y});
        return painted != paints.end() ? painted->second : colourAt_(x, y);
    }
    void PaintPixel(int x, int y, ColorValue colour) override {
        paintOrder.emplace_back(x, y);
        // A second paint of a pixel replaces its colour here, while paintOrder keeps both entries.
        paints[{x, y}] = colour;
    }

    std::vector<std::pair<int, int>> reads;
    std::vector<std::pair<int, int>> paintOrder;
    std::map<std::pair<int, int>, ColorValue> paints;

private:
    std::function<ColorValue(int, int)> colourAt_;
};

// A save prompt with a scripted answer.
class ScriptedPrompt : public SavePrompt {
public:
    ScriptedPrompt(bool confirm, std::string name) : confirm_(confirm), name_(std::move(name)) {}
    bool Execute() override {
        ++shown;
        return confirm_;
    }
    std::string FileName() const override { return name_; }
    int shown = 0;

private:
    bool confirm_;
    std::string name_;
};

// Red is the lowest byte: Rgb(80, 176, 96) is 0x60B050. Nothing is masked, so arguments must stay
// within 255.
inline ColorValue Rgb(unsigned r, unsigned g, unsigned b) {
    return r | (g << 8) | (b << 16);
}
