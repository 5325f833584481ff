/*
 * Implements the easing curves as plain functions over 0..1, and builds eased blends from them. An
 * ease-out mirrors a curve, and combine runs one curve over each half of the range. interpol
 * chooses among these by which of a keyframe's two eases is None.
 */
#include "orvelt/animation.hpp"

#include <cmath>
#include <iterator>

namespace orvelt {

float easeConst(float) { return 0.0f; }
float easeLinear(float x) { return x; }
float easePow2(float x) { return x * x; }
float easePow3(float x) { return x * x * x; }
float easePow4(float x) { return x * x * x * x; }
float easePow5(float x) { return x * x * x * x * x; }

float easeExpo(float x) {
    // Without the special case the curve would start at 2^-10, not at 0.
    if (x == 0.0f) return 0.0f;
    return std::pow(2.0f, 10.0f * x - 10.0f);
}

float easeSine(float x) {
    return static_cast<float>(1.0 - std::cos(static_cast<double>(x) * 3.141592653589793 * 0.5));
}

float easeCirc(float x) { return 1.0f - std::sqrt(1.0f - x * x); }

namespace {

template <class F>
float easeOutAt(const F& f, float x) {
    return 1.0f - f(1.0f - x);
}

template <class F, class G>
float combineAt(const F& f, const G& g, float x) {
    // For x = 0.25 this gives f(0.5) × 0.5, so the first half covers outputs 0..0.5. For x = 0.75,
    // inner is 0.5 and the result is g(0.5) × 0.5 + 0.5.
    if (x < 0.5f) return f(2.0f * x) * 0.5f;
    float inner = static_cast<float>((static_cast<double>(x) - 0.5) * 2.0);
    return static_cast<float>(static_cast<double>(g(inner)) * 0.5 + 0.5);
}

}  // namespace

EaseFunction makeEaseOut(EaseFunction f) {
    return [f = std::move(f)](float x) { return easeOutAt(f, x); };
}

EaseFunction combine(EaseFunction f, EaseFunction g) {
    return [f = std::move(f), g = std::move(g)](float x) { return combineAt(f, g, x); };
}

float interpol(Ease easeIn, Ease easeOut, float x) {
    auto in = easeFunction(easeIn);
    auto out = easeFunction(easeOut);
    // With only easeIn set, that curve governs the whole segment. When both eases are None, `in`
    // is easeConst, so the result is 0 and the value stays at the earlier keyframe.
    if (easeOut == Ease::None) return in(x);
    if (easeIn == Ease::None) return easeOutAt(out, x);
    // For Pow2 in, Pow2 out and x = 0.75: inner is 0.5, the ease-out gives 1 − 0.25 = 0.75, and
    // the result is 0.875.
    return combineAt(in, [out](float y) { return easeOutAt(out, y); }, x);
}

std::string toString(Ease ease) {
    static constexpr const char* names[] = {"None", "Linear", "Pow2", "Pow3", "Pow4",
                                            "Pow5", "Expo",   "Sine", "Circ"};
    auto index = static_cast<size_t>(ease);
    // A value outside the enum is printed as its number.
    return index < std::size(names) ? names[index] : std::to_string(index);
}

}  // namespace orvelt
