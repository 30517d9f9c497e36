#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

// A small fixed-size matrix, row i and column j at index i * M + j. It carries
// a hash of its values so users can tell cheaply whether it changed (the
// painter skips a uniform upload when the hash is the one it uploaded last).
// OpenGL reads the values column by column, so in a 2D transform the
// translation sits at indices 6 and 7.
template<std::size_t N, std::size_t M, typename T>
class Matrix
{
public:
    Matrix() { setIdentity(); }
    explicit Matrix(const std::array<T, N * M>& values) : m_values(values) { updateHash(); }

    void setIdentity()
    {
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < M; ++j)
                m_values[i * M + j] = i == j ? T(1) : T(0);
        updateHash();
    }

    Matrix<M, N, T> transposed() const
    {
        std::array<T, N * M> values{};
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < M; ++j)
                values[j * N + i] = m_values[i * M + j];
        return Matrix<M, N, T>(values);
    }

    T operator()(std::size_t row, std::size_t column) const { return m_values[row * M + column]; }
    T operator[](std::size_t index) const { return m_values[index]; }
    void set(std::size_t index, T value)
    {
        m_values[index] = value;
        updateHash();
    }

    const T* data() const { return m_values.data(); }
    const std::array<T, N * M>& values() const { return m_values; }
    uint64_t hash() const { return m_hash; }

    bool operator==(const Matrix& other) const { return m_values == other.m_values; }

private:
    void updateHash()
    {
        // Equal values give equal hashes; std::hash<float> hashes 0.0 and -0.0 alike.
        uint64_t hash = 0;
        for (const T& value : m_values)
            hash ^= uint64_t(std::hash<T>{}(value)) + 0x9e3779b9u + (hash << 6) + (hash >> 2);
        m_hash = hash;
    }

    std::array<T, N * M> m_values;
    uint64_t m_hash = 0;
};

template<std::size_t N, std::size_t K, std::size_t M, typename T>
Matrix<N, M, T> operator*(const Matrix<N, K, T>& a, const Matrix<K, M, T>& b)
{
    std::array<T, N * M> values{};
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = 0; j < M; ++j) {
            T sum = T(0);
            for (std::size_t k = 0; k < K; ++k)
                sum += a[i * K + k] * b[k * M + j];
            values[i * M + j] = sum;
        }
    return Matrix<N, M, T>(values);
}

using Matrix3 = Matrix<3, 3, float>;

// The identity, one copy per translation unit.
static const Matrix3 DEFAULT_MATRIX3;
