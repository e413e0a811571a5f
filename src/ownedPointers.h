// Lists that own their elements through raw pointers (a stroke's samples, a
// library's strokes) and stay free of leaks when an allocation fails.
#pragma once

#include <memory>
#include <utility>
#include <vector>

// Appends the object to the list, which takes ownership. When the list cannot
// grow, the object is destroyed and the list is left as it was.
template <class T>
void appendOwned(std::vector<T*>& list, std::unique_ptr<T> object)
{
    list.push_back(object.get());
    object.release();
}

// A list of owned objects under construction: it destroys what it holds
// unless the list is taken with release(), so an allocation failure part-way
// frees everything built so far and leaves the object being rebuilt as it was.
template <class T>
class ownedPointers {
public:
    ownedPointers() = default;
    ownedPointers(const ownedPointers&) = delete;
    ownedPointers& operator=(const ownedPointers&) = delete;
    ~ownedPointers()
    {
        for (T* p : items)
            delete p;
    }

    // Hands the whole list over; this one is left empty.
    std::vector<T*> release() noexcept { return std::exchange(items, std::vector<T*>()); }

    std::vector<T*> items;
};
