// Generic helpers of the core utility unit.
//
// TCommon<T>: list and choice operations for any type, never instantiated. Equality and order are
// those of std::equal_to / std::less: an enumeration compares by ordinal, a pointer by identity
// (two forms are equal only when they are the same object) and by address for order.
#ifndef CORE_KMUTILS_H
#define CORE_KMUTILS_H

#include <QList>
#include <functional>
#include <initializer_list>
#include <vector>

template <typename T>
class TCommon
{
public:
    TCommon() = delete;

    static T IfThen(bool AValue, const T& ATrue, const T& AFalse) { return AValue ? ATrue : AFalse; }

    // Value2 when Value1 equals CoalesceValue, else Value1.
    static T Coalesce(const T& Value1, const T& Value2, const T& CoalesceValue)
    {
        return Equal(Value1, CoalesceValue) ? Value2 : Value1;
    }
    // The first element that does not equal CoalesceValue; CoalesceValue when there is none.
    static T Coalesce(std::initializer_list<T> Arr, const T& CoalesceValue) { return CoalesceRange(Arr, CoalesceValue); }
    static T Coalesce(const QList<T>& Arr, const T& CoalesceValue) { return CoalesceRange(Arr, CoalesceValue); }
    static T Coalesce(const std::vector<T>& Arr, const T& CoalesceValue) { return CoalesceRange(Arr, CoalesceValue); }

    // Index of the first element equal to AValue, -1 when none.
    static int IndexOf(const T& AValue, std::initializer_list<T> Arr) { return IndexOfRange(Arr, AValue); }
    static int IndexOf(const T& AValue, const QList<T>& Arr) { return IndexOfRange(Arr, AValue); }
    static int IndexOf(const T& AValue, const std::vector<T>& Arr) { return IndexOfRange(Arr, AValue); }
    static int IndexOf(std::initializer_list<T> Arr, const T& AValue) { return IndexOfRange(Arr, AValue); }
    static int IndexOf(const QList<T>& Arr, const T& AValue) { return IndexOfRange(Arr, AValue); }
    static int IndexOf(const std::vector<T>& Arr, const T& AValue) { return IndexOfRange(Arr, AValue); }

    static bool ValueInSet(const T& AValue, std::initializer_list<T> Arr) { return IndexOf(AValue, Arr) >= 0; }
    static bool ValueInSet(const T& AValue, const QList<T>& Arr) { return IndexOf(AValue, Arr) >= 0; }
    static bool ValueInSet(const T& AValue, const std::vector<T>& Arr) { return IndexOf(AValue, Arr) >= 0; }
    static bool ValueInSet(std::initializer_list<T> Arr, const T& AValue) { return IndexOf(AValue, Arr) >= 0; }
    static bool ValueInSet(const QList<T>& Arr, const T& AValue) { return IndexOf(AValue, Arr) >= 0; }
    static bool ValueInSet(const std::vector<T>& Arr, const T& AValue) { return IndexOf(AValue, Arr) >= 0; }

    // Value is not below LowValue and not above HighValue.
    static bool ValueBetween(const T& Value, const T& LowValue, const T& HighValue)
    {
        const std::less<T> less;
        return !less(Value, LowValue) && !less(HighValue, Value);
    }

private:
    static bool Equal(const T& a, const T& b) { return std::equal_to<T>()(a, b); }

    template <typename Range>
    static int IndexOfRange(const Range& arr, const T& value)
    {
        int i = 0;
        for (const T& item : arr) {
            if (Equal(item, value))
                return i;
            ++i;
        }
        return -1;
    }

    template <typename Range>
    static T CoalesceRange(const Range& arr, const T& coalesceValue)
    {
        for (const T& item : arr)
            if (!Equal(item, coalesceValue))
                return item;
        return coalesceValue;
    }
};

#endif // CORE_KMUTILS_H
