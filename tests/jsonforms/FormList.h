// Every form on the frame, as the generated cases drive it.
#pragma once

#include <vector>

#include "FormCases.h"

namespace formtest {

inline const std::vector<Case>& AllCases() {
    static const std::vector<Case> cases = {
        {"TaxRates", &kTaxRateList, 3, 0, 0, nullptr, nullptr},
        {"Departments v0", &kDepartmentList, 3, 0, 0, nullptr, nullptr},
        {"Departments v1", &kDepartmentList, 3, 1, 1, nullptr, nullptr},
        {"Exchanges", &kExchangeList, 2, 0, 0, nullptr, nullptr},
        {"ExchangeProfiles", &kExchangeProfileList, 4, 0, 0, nullptr, nullptr},
        {"TicketHeader", &kTicketHeaderForm, -1, 0, 0, nullptr, nullptr},
        {"UserMessages", &kUserMessageList, 3, 0, 0, nullptr, nullptr},
        {"UserMessagesEx", &kUserMessageExList, 2, 0, 0, nullptr, nullptr},
        {"Cashiers", &kCashierList, 3, 0, 0, nullptr, nullptr},
        {"ReturnCodes", &kReturnCodeList, 3, 0, 0, nullptr, nullptr},
    };
    return cases;
}

}  // namespace formtest
