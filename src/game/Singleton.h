#pragma once
// One global instance per class T that derives from Singleton<T>. T's constructor stores itself
// (RegisterInstance); its destructor forgets it, so the next GetInstance builds a fresh one.
// Not thread-safe: instances are made on the main thread, or on the loading thread before the
// main thread first uses them.

template <class T>
class Singleton {
public:
    virtual ~Singleton()
    {
        if (sInstance && static_cast<Singleton*>(sInstance) == this)
            sInstance = nullptr;
    }

    static T* GetInstance()
    {
        if (!sInstance)
            new T();  // the constructor stores itself
        return sInstance;
    }
    // The instance or null, never building one.
    static T* PeekInstance() { return sInstance; }
    static void DeleteInstance() { delete sInstance; }

protected:
    Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static void RegisterInstance(T* instance) { sInstance = instance; }

private:
    static inline T* sInstance = nullptr;
};
