// Operations on one line of tissue samples; the public header says what each does.
#pragma once

#include <cstdint>
#include <span>

namespace qef {

using InputLine = std::span<const std::uint8_t>;
using OutputLine = std::span<std::uint8_t>;

void ImageClosingOperation(InputLine src, OutputLine dst, int window, int weight);
void GetTransitionCoeffLut(std::span<int> lut, int low, int peak, int high, int maxValue);
void EdgeEnhanceOperation(OutputLine line, std::span<const int> lut);
void OneDGainOperation(OutputLine line, double gain);
void OneDEdgeEnhanceOperation(InputLine src, OutputLine dst, int level);

}  // namespace qef
