// The keys of the lists that name positions in a request text. The operations' request layouts
// write them and the pipeline's position limit counts them, from this one table.
#pragma once

namespace orlenta {

struct PositionKeys {
  const char* name;        // the key itself, as the position limit counts it
  const char* symbols;     // the pair that carries the symbols
  const char* quantities;  // the pair that carries their quantities
};

inline constexpr PositionKeys kPositionLists[] = {
    {"ticker", "&ticker=", "&quantity="},
    {"ticker1", "&ticker1=", "&quantity1="},
    {"ticker2", "&ticker2=", "&quantity2="},
};
inline constexpr const PositionKeys& kPositions = kPositionLists[0];
inline constexpr const PositionKeys& kFirstPortfolio = kPositionLists[1];
inline constexpr const PositionKeys& kSecondPortfolio = kPositionLists[2];

}  // namespace orlenta
