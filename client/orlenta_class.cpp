// Assembles the class `Orlenta`: every member, in class order. An analytics operation is added
// here with one line, after its description in its family's folder.
#include "analytics/portfolio_risk/distribution.hpp"
#include "analytics/portfolio_risk/position_value.hpp"
#include "analytics/portfolio_risk/risk_attribution.hpp"
#include "analytics/portfolio_risk/value_at_risk.hpp"
// Sensitivities, stress, volatility and returns: analytics/sensitivity_stress/

// Pairwise statistics and regression: analytics/pairwise/

// Active risk and covariance matrices: analytics/active_risk/
#include "analytics/active_risk/active_risk.hpp"
#include "analytics/active_risk/matrices.hpp"

// Rolling historical series: analytics/historical/

// Fixed-income valuation: analytics/fixed_income/

// Market and reference data, registrations and factor indices: analytics/market_data/

#include "client/orlenta.hpp"
#include "module/binding.hpp"

namespace orlenta {
namespace {

using namespace analytics;

template <const frame::Operation&... Operations>
void add_operations(ClassBuilder& builder) {
  (builder.method<frame::callable<Operations>>(Operations.attribute), ...);
}

}  // namespace

Ref make_orlenta_class() {
  ClassBuilder builder("Orlenta");
  builder.property<kClientVersion>()
      .property<kLastErrorCode>()
      .property<kLoggedIn>()
      .property<kLastError>()
      .property<kGetAccountID, kSetAccountID>()
      .property<kGetEndDate, kSetEndDate>()
      .property<kGetFX, kSetFX>()
      .property<kGetSampleRate, kSetSampleRate>()
      .property<kGetThrowExceptions, kSetThrowExceptions>()
      .property<kGetUnrollSplits, kSetUnrollSplits>()
      .property<kGetBackFill, kSetBackFill>()
      .property<kGetPeriod, kSetPeriod>()
      .property<kGetSliding, kSetSliding>()
      .method<kInit>()
      .method<kExecute>("_Orlenta__execute")
      .method<kLogin>();
  // clang-format off
  add_operations<
      portfolio_risk::kDistribution,
      portfolio_risk::kValueAtRisk,
      portfolio_risk::kIndividualRisk,
      portfolio_risk::kPortfolioRisk,
      portfolio_risk::kDifferentialRisk,
      portfolio_risk::kMarginalRisk,
      portfolio_risk::kComponentRisk,
      portfolio_risk::kValue,
      portfolio_risk::kStandardDev,
      portfolio_risk::kDailyProfit>(builder);

  // Sensitivities, stress, volatility and returns.

  // Pairwise statistics and regression.

  // Active risk and covariance matrices.
  add_operations<
      active_risk::kActiveRisk,
      active_risk::kMarginalActiveRisk,
      active_risk::kVectorActiveRisk,
      active_risk::kComponentActiveRisk,
      active_risk::kCorrelationMatrix,
      active_risk::kVarianceCovarianceMatrix>(builder);

  // Rolling historical series.

  // Fixed-income valuation.

  // Market and reference data, registrations and factor indices.
  // clang-format on
  return builder.finish();
}

}  // namespace orlenta
