/*
 * Checks that a rule number gives its date field and name, and unknown numbers neither.
 */
#include "aduvix/regra_permanencia.h"

#include <gtest/gtest.h>

namespace tracora {
namespace {

TEST(RetentionRules, NamesAndDateFields) {
    EXPECT_EQ(CampoDaRegra(1), "DT_DESEMB");
    EXPECT_EQ(CampoDaRegra(3), "DT_FATURA");
    EXPECT_EQ(NomeDaRegra(3), "Faturamento/Carregamento");
    EXPECT_EQ(NomeDaRegra(1), "Desembaraço"_cp);
    EXPECT_EQ(CampoDaRegra(6), "ENTR_MERC");
    // 0 and 7 sit right beside the rules 1 and 6 read above.
    for (const std::int64_t fora : {0LL, 7LL, -1LL, 1LL << 40}) {
        EXPECT_FALSE(CampoDaRegra(fora).has_value());
        EXPECT_FALSE(NomeDaRegra(fora).has_value());
    }
}

}  // namespace
}  // namespace tracora
