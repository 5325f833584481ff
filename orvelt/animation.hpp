#pragma once
// Keyframe animation: easing curves, keyframes and animations over any value type that can
// be scaled by a float and added (the engine animates Mat4). The running state of an
// animation, the player, lives in scene.hpp.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/textform.hpp"

namespace orvelt {

enum class Ease : uint8_t { None, Linear, Pow2, Pow3, Pow4, Pow5, Expo, Sine, Circ };

using EaseFunction = std::function<float(float)>;

float easeConst(float x);
float easeLinear(float x);
float easePow2(float x);
float easePow3(float x);
float easePow4(float x);
float easePow5(float x);
float easeExpo(float x);
float easeSine(float x);
float easeCirc(float x);

// Indexed by Ease.
inline constexpr std::array<float (*)(float), 9> EASEFUNC_MAP{
    easeConst, easeLinear, easePow2, easePow3, easePow4, easePow5, easeExpo, easeSine, easeCirc};

inline float (*easeFunction(Ease ease))(float) { return EASEFUNC_MAP[static_cast<size_t>(ease)]; }

// x ↦ 1 − f(1 − x)
EaseFunction makeEaseOut(EaseFunction f);
// f over the first half of 0..1, g over the second, meeting at 0.5.
EaseFunction combine(EaseFunction f, EaseFunction g);

std::string toString(Ease ease);

template <class T>
struct Keyframe {
    float timestamp = 0;
    T value{};
    // easeIn governs the first half of the segment that starts here and easeOut (in its
    // ease-out form) the second; when one of them is None the other governs all of it.
    Ease easeIn = Ease::None;
    Ease easeOut = Ease::None;
};

template <class T>
Keyframe<T> keyframe(float timestamp, T value, Ease easeIn, Ease easeOut) {
    return Keyframe<T>{timestamp, std::move(value), easeIn, easeOut};
}

// The eased fraction, for the segment that starts at `keyframe`, of the linear fraction x.
float interpol(Ease easeIn, Ease easeOut, float x);

template <class T>
float interpol(const Keyframe<T>& keyframe, float x) {
    return interpol(keyframe.easeIn, keyframe.easeOut, x);
}

enum class AnimationDirection : uint8_t { Forward, Backward, Alternate };

template <class T>
struct Animation {
    // At least two; timestamps rise strictly from exactly 0 to exactly 1.
    std::vector<Keyframe<T>> keyframes;
    float duration = 0;  // seconds for one run from timestamp 0 to timestamp 1
    AnimationDirection direction = AnimationDirection::Forward;
    int64_t iterations = 0;  // 0 runs forever
};

template <class T>
Animation<T> newAnimation(const std::vector<Keyframe<T>>& keyframes, float duration,
                          AnimationDirection direction, int64_t iterations) {
    ORVELT_ASSERT(2 <= keyframes.size(), "animation(91, 10)", "\n2 <= keyframes.len",
                  "An animation needs at least 2 keyframes");
    ORVELT_ASSERT(keyframes[0].timestamp == 0, "animation(92, 10)",
                  "keyframes[0].timestamp == 0",
                  "An animation's first keyframe needs to have timestamp=0");
    ORVELT_ASSERT(keyframes.back().timestamp == 1, "animation(93, 10)",
                  "keyframes[^1].timestamp == 1",
                  "An animation's last keyframe needs to have timestamp=1");
    float last = keyframes[0].timestamp;
    for (size_t i = 1; i < keyframes.size(); ++i) {
        const Keyframe<T>& kf = keyframes[i];
        ORVELT_ASSERT(last < kf.timestamp, "animation(96, 12)", "\nlast < kf.timestamp",
                      "Succeding keyframes must have increasing timestamps");
        last = kf.timestamp;
    }
    return Animation<T>{keyframes, duration, direction, iterations};
}

// The value at position t in 0..1: the two keyframes around t blended with the eases of
// the earlier one. Values are blended element by element, never decomposed.
template <class T>
T valueAt(const Animation<T>& animation, float t) {
    const auto& k = animation.keyframes;
    size_t n = k.size();
    size_t i = n - 1;
    for (size_t j = 0; j + 1 < n; ++j) {
        if (k[j].timestamp > t) {
            i = j;
            break;
        }
    }
    // t below 0 or NaN would select segment 0, which has no keyframe before it.
    if (i == 0) i = 1;
    const Keyframe<T>& from = k[i - 1];
    const Keyframe<T>& to = k[i];
    float e = interpol(from, (t - from.timestamp) / (to.timestamp - from.timestamp));
    if constexpr (requires { T::rows; T::columns; }) {
        // A matrix blended in place, element by element: the same products and sums as
        // the operators, without their temporaries.
        T value;
        for (size_t j = 0; j < T::rows * T::columns; ++j) {
            value.data[j] = to.value.data[j] * e + from.value.data[j] * (1.0f - e);
        }
        return value;
    } else {
        return to.value * e + from.value * (1.0f - e);
    }
}

template <class T>
std::string toString(const Animation<T>& animation) {
    return std::to_string(animation.keyframes.size()) + " keyframes, " +
           floatToString(animation.duration) + "s";
}

}  // namespace orvelt
