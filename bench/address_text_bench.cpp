#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "service/address_text.h"

namespace {

using vantrel::AddressFamily;

// Inputs that hold no acceptable address of either family, so every byte is scanned.
enum class Shape : std::int64_t {
  Text,      // ordinary prose
  Digits,    // one run of digits
  DotRun,    // "1.1..1.1..": one run of one-digit fields, never four in a row
  ColonRun,  // "ffff:ffff:fffff:": one run of groups, a too large one every third
};

std::string_view Pattern(Shape shape) {
  switch (shape) {
    case Shape::Text:
      return "The quick brown fox jumps over the lazy dog, twice in 2024; version 3.14 of it. ";
    case Shape::Digits:
      return "0123456789";
    case Shape::DotRun:
      return "1.1..";
    case Shape::ColonRun:
      return "ffff:ffff:fffff:";
  }
  return {};
}

std::string MakeInput(Shape shape, std::size_t size) {
  const std::string_view pattern = Pattern(shape);
  std::string input;
  input.reserve(size);
  while (input.size() < size) input += pattern.substr(0, size - input.size());
  return input;
}

void BM_ExtractAddress(benchmark::State& state, AddressFamily family) {
  const auto shape = static_cast<Shape>(state.range(0));
  const std::string input = MakeInput(shape, static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    std::string found = vantrel::ExtractAddress(input, family);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"shape", "bytes"});
  for (Shape shape : {Shape::Text, Shape::Digits, Shape::DotRun, Shape::ColonRun}) {
    for (std::int64_t size : {1 << 10, 64 << 10, 1 << 20}) {
      bench->Args({static_cast<std::int64_t>(shape), size});
    }
  }
  bench->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_ExtractAddress, IPv4, AddressFamily::IPv4)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ExtractAddress, IPv6, AddressFamily::IPv6)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
