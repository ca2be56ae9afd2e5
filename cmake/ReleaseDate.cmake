# The release day ZEQ_RELEASE_DATE (YYYY-MM-DD, ProjectVersion.cmake) in the forms the packages
# need, at midnight UTC:
#   ZEQ_RELEASE_EPOCH     seconds since 1970-01-01, for SOURCE_DATE_EPOCH (the manual pages' date)
#   ZEQ_RELEASE_RFC2822   "Wed, 16 Dec 2026 00:00:00 +0000", for the Debian changelog (RFC 5322 date)
#   ZEQ_RELEASE_RPM_DATE  "Wed Dec 16 2026", for the RPM changelog
if(NOT ZEQ_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "ZEQ_RELEASE_DATE must be YYYY-MM-DD, not \"${ZEQ_RELEASE_DATE}\"")
endif()
math(EXPR zeq_year "${CMAKE_MATCH_1}")
math(EXPR zeq_month "1${CMAKE_MATCH_2} - 100")
math(EXPR zeq_day "1${CMAKE_MATCH_3} - 100")
set(zeq_day_digits ${CMAKE_MATCH_3})

# Days since 1970-01-01 in the proleptic Gregorian calendar: years counted from March, so the leap
# day ends a year, in 400-year eras of 146097 days (the civil-calendar algorithm of H. Hinnant).
if(zeq_month LESS_EQUAL 2)
    math(EXPR zeq_y "${zeq_year} - 1")
    math(EXPR zeq_shifted_month "${zeq_month} + 9")
else()
    set(zeq_y ${zeq_year})
    math(EXPR zeq_shifted_month "${zeq_month} - 3")
endif()
math(EXPR zeq_era "${zeq_y} / 400")
math(EXPR zeq_year_of_era "${zeq_y} - ${zeq_era} * 400")
math(EXPR zeq_day_of_year "(153 * ${zeq_shifted_month} + 2) / 5 + ${zeq_day} - 1")
math(EXPR zeq_day_of_era "${zeq_year_of_era} * 365 + ${zeq_year_of_era} / 4 - ${zeq_year_of_era} / 100 + ${zeq_day_of_year}")
math(EXPR zeq_days "${zeq_era} * 146097 + ${zeq_day_of_era} - 719468")

math(EXPR ZEQ_RELEASE_EPOCH "${zeq_days} * 86400")
# 1970-01-01 was a Thursday.
math(EXPR zeq_weekday "(${zeq_days} + 4) % 7")
set(zeq_weekdays Sun Mon Tue Wed Thu Fri Sat)
list(GET zeq_weekdays ${zeq_weekday} zeq_weekday_name)
math(EXPR zeq_month_index "${zeq_month} - 1")
set(zeq_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET zeq_months ${zeq_month_index} zeq_month_name)
set(ZEQ_RELEASE_RFC2822 "${zeq_weekday_name}, ${zeq_day_digits} ${zeq_month_name} ${zeq_year} 00:00:00 +0000")
set(ZEQ_RELEASE_RPM_DATE "${zeq_weekday_name} ${zeq_month_name} ${zeq_day_digits} ${zeq_year}")
