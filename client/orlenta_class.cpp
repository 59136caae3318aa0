// Assembles the class `Orlenta`: every member, in class order. An analytics operation is added
// here with one line, after its description in its family's folder.
#include "analytics/portfolio_risk/distribution.hpp"
#include "analytics/portfolio_risk/position_value.hpp"
#include "analytics/portfolio_risk/risk_attribution.hpp"
#include "analytics/portfolio_risk/value_at_risk.hpp"
// Sensitivities, stress, volatility and returns: analytics/sensitivity_stress/
#include "analytics/sensitivity_stress/return_statistics.hpp"
#include "analytics/sensitivity_stress/sensitivities.hpp"
#include "analytics/sensitivity_stress/stress_impact.hpp"

// Pairwise statistics and regression: analytics/pairwise/
#include "analytics/pairwise/regression.hpp"
#include "analytics/pairwise/statistics.hpp"

// Active risk and covariance matrices: analytics/active_risk/
#include "analytics/active_risk/active_risk.hpp"
#include "analytics/active_risk/matrices.hpp"

// Rolling historical series: analytics/historical/
#include "analytics/historical/historical_risk.hpp"
#include "analytics/historical/historical_value.hpp"
#include "analytics/historical/multiple_regression.hpp"
#include "analytics/historical/rolling_pairwise.hpp"

// Fixed-income valuation: analytics/fixed_income/
#include "analytics/fixed_income/bond_valuation.hpp"
#include "analytics/fixed_income/swap_valuation.hpp"

// Market and reference data, registrations and factor indices: analytics/market_data/
#include "analytics/market_data/factor_index.hpp"
#include "analytics/market_data/reference_data.hpp"
#include "analytics/market_data/registration.hpp"

#include "client/orlenta.hpp"
#include "module/binding.hpp"

namespace orlenta {
namespace {

using namespace analytics;

// A setting whose field is read and stored unchanged.
template <Literal Name, Literal Field>
void add_setting(ClassBuilder& builder) {
  // Registers one property whose getter reads the field and whose setter stores its single "value"
  // argument there. The property and both callables carry the same Name.
  builder.property<kFieldReader<Name, Field>, kFieldStorer<Name, Field>>();
}

// Expands over the pack in order and adds each operation as a method under its own attribute name.
// The order of the template arguments is therefore the order of the methods in the class.
template <const frame::Operation&... Operations>
void add_operations(ClassBuilder& builder) {
  (builder.method<frame::callable<Operations>>(Operations.attribute), ...);
}

}  // namespace

// Builds a new class object on each call: properties first, then the session methods, then the
// analytics families. finish() yields the finished class.
Ref make_orlenta_class() {
  // This is the class name seen from Python. It is also the prefix in the mangled name of
  // __execute below.
  ClassBuilder builder("Orlenta");
  // These four properties get no storer, so ClientVersion, LastErrorCode, LoggedIn and LastError
  // can only be read. LastError is computed by last_error rather than read from a field.
  builder.property<kFieldReader<"ClientVersion", "_version">>()
      .property<kFieldReader<"LastErrorCode", "_error">>()
      .property<kFieldReader<"LoggedIn", "_isloggedin">>()
      .property<kLastError>();
  // Each setting below takes effect only when the pipeline builds a request from its field.
  // AccountID adds "&accountid=" only while it is not empty.
  add_setting<"AccountID", "_accountid">(builder);
  // EndDate adds "&enddate=" only while it is not empty.
  add_setting<"EndDate", "_enddate">(builder);
  // FX is written directly before the sliced asset list, and only while an asset list is held.
  add_setting<"FX", "_fx">(builder);
  // SampleRate adds a pair only when it is above 1.
  add_setting<"SampleRate", "_samplerate">(builder);
  add_setting<"ThrowExceptions", "_throwExceptions">(builder);
  // UnrollSplits adds "&splitadjust=" only when it equals True.
  add_setting<"UnrollSplits", "_splitunroll">(builder);
  // A false BackFill adds "&decompress=false"; a true one adds nothing.
  add_setting<"BackFill", "_backfill">(builder);
  // Period and Sliding pair a plain reader with their own storer. Period lower-cases its value,
  // and Sliding stores it unchanged but takes a parameter named "sliding". __execute is registered
  // as "_Orlenta__execute", the name Python's name mangling gives to self.__execute when it is
  // written inside a class named Orlenta.
  builder.property<kFieldReader<"Period", "_period">, kSetPeriod>()
      .property<kFieldReader<"Sliding", "_sliding">, kSetSliding>()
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
  add_operations<
      sensitivity_stress::kSensitivity,
      sensitivity_stress::kRateSensitivity,
      sensitivity_stress::kStressImpact,
      sensitivity_stress::kVolatility,
      sensitivity_stress::kExpectedReturn,
      sensitivity_stress::kReturnsAnalysis>(builder);

  // Pairwise statistics and regression.
  add_operations<
      pairwise::kCorrelation,
      pairwise::kCorrelationFigure,
      pairwise::kBeta,
      pairwise::kAlpha,
      pairwise::kCovariance,
      pairwise::kRSquared,
      pairwise::kTrackingError,
      pairwise::kVectorCorrelation,
      pairwise::kVectorBeta,
      pairwise::kVectorAlpha,
      pairwise::kVectorCovariance,
      pairwise::kVectorRSquared,
      pairwise::kVectorTrackingError,
      pairwise::kMultipleRegression,
      pairwise::kVectorMultipleRegression>(builder);

  // Active risk and covariance matrices.
  add_operations<
      active_risk::kActiveRisk,
      active_risk::kMarginalActiveRisk,
      active_risk::kVectorActiveRisk,
      active_risk::kComponentActiveRisk,
      active_risk::kCorrelationMatrix,
      active_risk::kVarianceCovarianceMatrix>(builder);

  // Rolling historical series.
  add_operations<
      historical::kHistoricalValue,
      historical::kHistoricalRisk,
      historical::kHistoricalVol,
      historical::kHistoricalCorrelationBuilder,
      historical::kHistoricalCorrelation,
      historical::kHistoricalBeta,
      historical::kHistoricalRSquared,
      historical::kHistoricalCovariance,
      historical::kHistoricalAlpha,
      historical::kHistoricalMultipleRegression>(builder);

  // Fixed-income valuation.
  add_operations<
      fixed_income::kBondValuation,
      fixed_income::kIRSValuation,
      fixed_income::kPV01,
      fixed_income::kMappedPv01>(builder);

  // Market and reference data, registrations and factor indices.
  add_operations<
      market_data::kGetLastPrice,
      market_data::kIndustries,
      market_data::kSectors,
      market_data::kFundamentalData,
      market_data::kCheckSymbols,
      market_data::kCurrentMarketDate,
      market_data::kRegisterBasket,
      market_data::kCustomData,
      market_data::kFactorIndex,
      market_data::kFactorIndexQuantile>(builder);
  // clang-format on
  return builder.finish();
}

}  // namespace orlenta
