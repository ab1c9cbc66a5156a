#pragma once
// The sort the list and tree views hand a caller's comparison to: a bottom-up
// merge sort that asks only "does a belong after b" and keeps the earlier
// one on a tie, so it is stable and stays in bounds whatever the answers are
// (callbacks that answer only 1 and 0, or contradict themselves, included).
#include <algorithm>
#include <vector>

namespace kdx::ui {

template <class T, class After>
void StableOrder(std::vector<T>& v, After after) {
    const size_t n = v.size();
    std::vector<T> tmp(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) tmp[out++] = after(v[a], v[b]) ? v[b++] : v[a++];
            while (a < mid) tmp[out++] = v[a++];
            while (b < hi) tmp[out++] = v[b++];
        }
        v.swap(tmp);
    }
}

}  // namespace kdx::ui
