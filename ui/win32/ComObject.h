#pragma once
// A COM object's IUnknown, written once: TComObject<IDataObject> gives out
// itself as IUnknown and as each of its interfaces, and counts its
// references with the interlocked functions, so that other threads (OLE's
// own, a drop target's) may take and let go of it at any time. A new object
// holds one reference, its maker's; the Release that lets go of the last one
// deletes it.

#include <windows.h>
#include <unknwn.h>

namespace qov {

template <class First, class... Rest>
class TComObject : public First, public Rest... {
public:
    TComObject() = default;
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == __uuidof(First))
            *out = static_cast<First*>(this);
        else
            (void)((riid == __uuidof(Rest) && (*out = static_cast<Rest*>(this))) || ...);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(::InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = ::InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return ULONG(left);
    }

protected:
    virtual ~TComObject() = default;

private:
    LONG references_ = 1;
};

}  // namespace qov
