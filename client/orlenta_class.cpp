// Assembles the class `Orlenta`: its members in declaration order.
#include "client/orlenta.hpp"
#include "module/binding.hpp"

namespace orlenta {

Ref make_orlenta_class() {
  return ClassBuilder("Orlenta")
      .property<kClientVersion>()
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
      .method<kLogin>()
      .method<kDistribution>()
      .method<kValueAtRisk>("_Orlenta__var")
      .method<kIndividualRisk>()
      .method<kPortfolioRisk>()
      .method<kDifferentialRisk>()
      .method<kMarginalRisk>()
      .method<kComponentRisk>()
      .method<kValue>()
      .method<kStandardDev>()
      .method<kDailyProfit>()
      .finish();
}

}  // namespace orlenta
