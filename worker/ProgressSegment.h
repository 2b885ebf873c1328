#pragma once

// The part of the overall progress bar that the current piece of work covers.
struct ProgressSegment {
    float low = 0.0f;
    float high = 1.0f;

    // Maps a 0-to-1 ratio of the piece into the whole bar.
    float Map(float ratio) const {
        return static_cast<float>(low + (static_cast<double>(high) - low) * ratio);
    }
};
