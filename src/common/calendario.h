// Calendar days and moments of the local clock, and the clock the core reads them from.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tracora {

// A calendar day without time of day, held as days since 1970-01-01 so that it orders and
// subtracts cheaply.
class Data {
  public:
    constexpr Data() = default;
    static constexpr Data DeDias(std::int32_t dias) { return Data(dias); }
    // Empty when the parts do not name a real day (month 13, 30 February, year 0).
    static std::optional<Data> DeAmd(int ano, int mes, int dia);
    // dBase's stored form YYYYMMDD; empty for any text that is not a real day.
    static std::optional<Data> DeAaaammdd(std::string_view texto);

    constexpr std::int32_t Dias() const { return dias_; }
    std::chrono::year_month_day Amd() const;
    Data MaisDias(std::int64_t dias) const;  // saturates at the ends of years 1 and 9999

    friend constexpr auto operator<=>(Data, Data) = default;

  private:
    constexpr explicit Data(std::int32_t dias) : dias_(dias) {}
    std::int32_t dias_ = 0;
};

// A moment of the local clock, to the second.
struct Momento {
    Data data;
    int hora = 0, minuto = 0, segundo = 0;
};

// The program's short date format: "dd/mm/yyyy".
std::string FormatarData(Data data);
// The long time format of the Brazilian Portuguese settings: "HH:mm:ss".
std::string FormatarHora(const Momento& momento);

// The local time of `t` by the system's time-zone rules; false when the system cannot give it.
bool HoraLocal(std::time_t t, std::tm& local);

// How many minutes the local time at `t` is ahead of UTC (negative west of Greenwich).
long MinutosLesteUtc(std::time_t t);

class Relogio {
  public:
    virtual ~Relogio() = default;
    virtual Momento Agora() const = 0;
};

// The machine's local time.
class RelogioSistema final : public Relogio {
  public:
    Momento Agora() const override;
};

}  // namespace tracora
