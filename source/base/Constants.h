#pragma once

/** Facts several folders share, each stated once. */
namespace quillane
{
/** Rows A to J, and the slots behind them. */
constexpr int numRows = 10;
/** A level or loudness that was not measured or is below every gate. */
constexpr double noValue = -120.0;
/** The window's width at zoom 1, in design pixels: every layout scales from it. */
constexpr float designWidth = 1478.0f;
} // namespace quillane
