// The particle emitter's simulation.
#include "particles/TaFxEmitter.h"

#include "core/TaLog.h"
#include "particles/TaCurlNoise.h"
#include "particles/TaParticleRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace irr;

namespace {

// v scaled to length 1; a zero vector stays zero (it has no direction).
void normalise(const float v[3], float out[3])
{
    // The squared length is tested rather than the length itself, so a zero vector gets a scale of
    // 0 and comes out as zero instead of dividing by zero.
    const float length2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float scale = length2 > 0 ? 1.0f / std::sqrt(length2) : 0.0f;
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * scale;
}

// Each component is drawn separately from taParticleRandCentred, and the result is not normalised;
// callers that want a direction pass it through normalise afterwards.
void randomVector(float out[3])
{
    out[0] = taParticleRandCentred();
    out[1] = taParticleRandCentred();
    out[2] = taParticleRandCentred();
}

// b (a row vector) times the matrix: with `point` the translation row is added.
void transform(const float m[16], const float b[3], bool point, float out[3])
{
    // Row-vector convention: elements 12 to 14 are the translation row, so a point (1,0,0) through
    // an identity matrix translated by (5,0,0) gives (6,0,0), while a direction stays (1,0,0).
    for (int i = 0; i < 3; ++i)
        out[i] = b[0] * m[i] + b[1] * m[4 + i] + b[2] * m[8 + i] + (point ? m[12 + i] : 0.0f);
}

} // namespace

CTaFxEmitter::CTaFxEmitter() = default;

// The lists go back to the pool first, while the pool still exists; then the mesh reference is
// dropped, and only then is the pool given up, released if it is shared or deleted if it is
// private.
CTaFxEmitter::~CTaFxEmitter()
{
    release(false);
    setMesh(nullptr);
    if (m_shared)
        CTaParticlePool::releaseShared();
    else
        delete m_pool;
}

// Calling init a second time is refused. A shared pool ignores `count`, and a private one falls
// back to kPrivateDefault when `count` is 0. The result is false when the pool ends up with no
// capacity.
bool CTaFxEmitter::init(size_t count, bool shared)
{
    if (m_pool)
        return false;
    if (shared) {
        m_pool = CTaParticlePool::acquireShared();
        m_shared = true;
    } else {
        m_pool = new CTaParticlePool(count ? count : CTaParticlePool::kPrivateDefault);
    }
    return m_pool->size() > 0;
}

void CTaFxEmitter::setGeneratorSize(float x, float y, float z)
{
    m_state.generatorSize[0] = x, m_state.generatorSize[1] = y, m_state.generatorSize[2] = z;
}
void CTaFxEmitter::setWeight(float weight, float variation)
{
    m_state.weight = weight, m_state.weightVariation = variation;
}
void CTaFxEmitter::setSize(float size, float variation)
{
    m_state.size = size, m_state.sizeVariation = variation;
}
void CTaFxEmitter::setResistance(float resistance, float variation)
{
    m_state.resistance = resistance, m_state.resistanceVariation = variation;
}
void CTaFxEmitter::setLifeTime(float seconds, float variation)
{
    m_state.lifeTime = seconds, m_state.lifeTimeVariation = variation;
}
void CTaFxEmitter::setVelocity(float x, float y, float z)
{
    m_state.velocity[0] = x, m_state.velocity[1] = y, m_state.velocity[2] = z;
}
void CTaFxEmitter::setVibration(float speed, float variation)
{
    m_state.vibration = speed, m_state.vibrationVariation = variation;
}
void CTaFxEmitter::setGravity(float x, float y, float z)
{
    m_state.gravity[0] = x, m_state.gravity[1] = y, m_state.gravity[2] = z;
}
void CTaFxEmitter::setStoredVector(float x, float y, float z)
{
    m_state.storedVector[0] = x, m_state.storedVector[1] = y, m_state.storedVector[2] = z;
}
// update reads elements 12 to 14 of this matrix as the world position of the source.
void CTaFxEmitter::setTransform(const float matrix[16])
{
    std::memcpy(m_state.transform, matrix, sizeof(m_state.transform));
}
void CTaFxEmitter::setCameraPosition(float x, float y, float z)
{
    m_state.cameraPosition[0] = x, m_state.cameraPosition[1] = y, m_state.cameraPosition[2] = z;
}

// The new mesh is grabbed before the old one is dropped, so passing the mesh already held does not
// free it in between. The vertex cursor and the one-time warning start over for each mesh.
void CTaFxEmitter::setMesh(scene::IMesh* mesh)
{
    if (mesh)
        mesh->grab();
    if (m_mesh)
        m_mesh->drop();
    m_mesh = mesh;
    m_meshBuffer = m_meshVertex = 0;
    m_warnedMesh = false;
}

// --- Lists ---------------------------------------------------------------------------------------------

void CTaFxEmitter::release(bool deadOnly)
{
    // Without a pool there are no particles to give back.
    if (!m_pool)
        return;
    m_pool->giveBack(m_deadHead, m_deadTail, m_deadCount);
    m_deadHead = m_deadTail = nullptr;
    m_deadCount = 0;
    // With a private pool, deadOnly keeps the live particles. A shared pool always takes back the
    // live list too, which also clears m_started so the next update starts the emitter over.
    if (deadOnly && !m_shared)
        return;
    m_pool->giveBack(m_liveHead, m_liveTail, m_liveCount);
    m_liveHead = m_liveTail = nullptr;
    m_liveCount = 0;
    m_carry = 0;
    m_started = false;
}

void CTaFxEmitter::reset()
{
    // m_emitted returns to zero, so a particle limit counts from the start again.
    release(false);
    m_emitted = 0;
    // The fixed particles are the emitter's shape, not its output: they come back.
    const std::vector<float> fixed = std::move(m_fixed);
    m_fixed.clear();
    for (size_t i = 0; i + 2 < fixed.size(); i += 3)
        addFixedParticle(&fixed[i]);
}

bool CTaFxEmitter::addFixedParticle(const float position[3])
{
    if (!m_pool)
        return false;
    // bear(0) links it into the live list like any birth. While m_fixed is non-empty, update makes
    // no new births.
    STaParticle* p = bear(0);
    if (!p)
        return false;
    // Dies at the last millisecond a 32-bit engine time can name: never.
    p->death = 4294967295.0f / 1000.0f;
    // Velocity is zero, so only curl noise, random velocity or gravity can move a fixed particle.
    std::copy(position, position + 3, p->position);
    p->position[3] = 1;
    std::fill(p->velocity, p->velocity + 4, 0.0f);
    m_fixed.insert(m_fixed.end(), position, position + 3);
    return true;
}

// previous must be the node just before p in the live list, or null when p is the head.
void CTaFxEmitter::retire(STaParticle* previous, STaParticle* p)
{
    // Unlinked from the live list (whose count the caller keeps), appended to the dead list.
    if (previous)
        previous->next = p->next;
    else
        m_liveHead = next(p);
    // Removing the tail moves the tail back to previous, which is null when p was the only
    // particle.
    if (m_liveTail == p)
        m_liveTail = previous;
    p->next = 0;
    if (m_deadTail)
        m_deadTail->next = m_pool->link(p);
    else
        m_deadHead = p;
    m_deadTail = p;
    ++m_deadCount;
}

// Each instance takes 9 floats (position, birth, death, a zero, velocity), so destination must
// hold maximum × 9 floats. The result is how many particles were written, in live-list order.
size_t CTaFxEmitter::fillInstances(float* destination, size_t maximum) const
{
    size_t written = 0;
    for (const STaParticle* p = m_liveHead; p && written < maximum; p = next(p), ++written) {
        float* r = destination + written * 9;
        r[0] = p->position[0], r[1] = p->position[1], r[2] = p->position[2];
        r[3] = p->birth, r[4] = p->death, r[5] = 0;
        r[6] = p->velocity[0], r[7] = p->velocity[1], r[8] = p->velocity[2];
    }
    return written;
}

// --- Update ---------------------------------------------------------------------------------------------

void CTaFxEmitter::update(u32 timeMs)
{
    // The particles that died in the step before go back to the pool.
    if (m_pool) {
        // The dead list is kept from the end of one update to the start of the next. During that
        // time a child emitter of kind ETAFXK_PARENT_DEATHS can read it through deadHead and
        // deadCount.
        m_pool->giveBack(m_deadHead, m_deadTail, m_deadCount);
        m_deadHead = m_deadTail = nullptr;
        m_deadCount = 0;
    }
    const float* source = m_state.transform + 12;
    // Time going backwards (a scrub, a restart) starts the emitter again instead of giving a step of
    // negative length.
    if (m_started && timeMs < m_lastUpdate)
        reset();
    // The first update only records time and source position; nothing is born or moved until the
    // next call.
    if (!m_started) {
        m_started = true;
        m_lastUpdate = m_measureTime = timeMs;
        std::copy(source, source + 3, m_lastSource);
        std::copy(source, source + 3, m_previousSource);
        std::fill(m_sourceVelocity, m_sourceVelocity + 3, 0.0f);
        std::fill(m_previousVelocity, m_previousVelocity + 3, 0.0f);
        return;
    }
    // The subtraction cannot wrap, because time going backwards has already reset the emitter.
    const u32 dt = timeMs - m_lastUpdate;
    m_lastUpdate = timeMs;
    // Source velocity is measured over windows of at least 11 ms; for example, 0.5 units moved in
    // 20 ms gives 25 units per second.
    if (timeMs - m_measureTime >= 11) {
        const float elapsed = float(timeMs - m_measureTime);
        for (int i = 0; i < 3; ++i) {
            m_sourceVelocity[i] = (source[i] - m_lastSource[i]) * 1000.0f / elapsed;
            m_lastSource[i] = source[i];
        }
        m_measureTime = timeMs;
    }
    const float t = float(timeMs) / 1000.0f;
    const double h = double(dt) / 1000.0;
    // A limit of 0 means unlimited. With a limit of 100 and 95 already emitted, 5 more are
    // allowed. A negative limit is clamped to 0 here, which allows none.
    size_t allowed = size_t(-1);
    if (m_state.particleLimit != 0)
        allowed = m_emitted >= size_t(std::max(m_state.particleLimit, 0)) ? 0 : size_t(m_state.particleLimit) - m_emitted;
    const size_t n = birthCount(h, allowed);
    if (m_pool && n > 0 && m_fixed.empty()) {
        const int kind = m_state.kind;
        m_emitted += kind == ETAFXK_PARENT_PARTICLES || kind == ETAFXK_PARENT_DEATHS ? bornFromParent(t, n)
                                                                                   : bornFromSource(t, n);
    }
    // advance retires particles past their death and returns the survivors, so the live count is
    // replaced rather than adjusted.
    m_liveCount = advance(t, float(h), advanceFeatures());
    if (m_state.depthSort && m_liveCount >= 2)
        sortByDepth();
}

size_t CTaFxEmitter::birthCount(double h, size_t allowed)
{
    size_t n = 0;
    const int kind = m_state.kind;
    // The fractional part carries over between steps: a birth rate of 100 with h = 0.016 gives
    // 1.6, so 1 particle is born and 0.6 is kept; next step 1.6 + 0.6 = 2.2 gives 2 and keeps 0.2.
    // This range test relies on the order of the kind enumerators.
    if (kind >= ETAFXK_BOX && kind <= ETAFXK_PARENT_PARTICLES) {
        const double births = std::max(h * double(m_state.birthRate) + m_carry, 0.0);
        const double whole = std::floor(births);
        m_carry = births - whole;
        n = size_t(whole);
    } else if (kind == ETAFXK_PARENT_DEATHS) {
        m_carry = 0;
        const double births = m_parent ? double(m_parent->deadCount()) * double(m_state.birthRate) / 30.0 : 0.0;
        n = births > 0 ? size_t(births) : 0;
    }
    return std::min(n, allowed);
}

// Writes a start position to b and a launch direction to d, and returns false when the mesh offers
// no place.
bool CTaFxEmitter::meshPlace(float b[3], float d[3])
{
    const u32 buffers = m_mesh ? m_mesh->getMeshBufferCount() : 0;
    const int kind = m_state.kind;
    if (kind == ETAFXK_MESH_VERTICES || kind == ETAFXK_MESH_NORMALS) {
        // The vertices in turn, buffer after buffer; a mesh without any gives no place.
        for (u32 tries = 0; tries <= buffers; ++tries) {
            if (m_meshBuffer >= buffers)
                m_meshBuffer = 0, m_meshVertex = 0;
            scene::IMeshBuffer* buffer = buffers ? m_mesh->getMeshBuffer(m_meshBuffer) : nullptr;
            if (buffer && m_meshVertex < buffer->getVertexCount()) {
                const core::vector3df& p = buffer->getPosition(m_meshVertex);
                const core::vector3df& normal = buffer->getNormal(m_meshVertex);
                b[0] = p.X, b[1] = p.Y, b[2] = p.Z;
                if (kind == ETAFXK_MESH_NORMALS)
                    d[0] = normal.X, d[1] = normal.Y, d[2] = normal.Z;
                else
                    d[0] = p.X, d[1] = p.Y, d[2] = p.Z;
                // The cursor moves past this vertex now, so the next birth takes the following
                // vertex or the next buffer.
                if (++m_meshVertex >= buffer->getVertexCount())
                    ++m_meshBuffer, m_meshVertex = 0;
                return true;
            }
            ++m_meshBuffer, m_meshVertex = 0;
        }
        return false;
    }
    // The surface: a random triangle of a random buffer, a uniform point on it.
    if (!buffers)
        return false;
    const int r0 = taParticleRand();
    // The random value is scaled just under the buffer count; with 3 buffers, r0 = 32767 gives
    // 2.999, which truncates to buffer 2.
    scene::IMeshBuffer* buffer = m_mesh->getMeshBuffer(u32((float(buffers) - 0.001f) / 32767.0f * float(r0)));
    const u32 triangles = buffer ? buffer->getIndexCount() / 3 : 0;
    const int r1 = taParticleRand();
    if (!triangles)
        return false;
    // The min keeps the index on the last triangle even if the scaled value reaches the triangle
    // count.
    const u32 triangle = std::min(u32((float(triangles) - 0.001f) / 32767.0f * float(r1)), triangles - 1);
    const float a = float(taParticleRand()) / 32767.0f, c = float(taParticleRand()) / 32767.0f;
    // These are barycentric weights (1 − s, s(1 − c), s·c), which sum to 1. Taking the square root
    // of a spreads points evenly over the area: a = 0.25 and c = 0.5 give s = 0.5 and weights 0.5,
    // 0.25, 0.25.
    const float s = std::sqrt(a);
    const auto corner = [&](u32 k) -> core::vector3df {
        // Indices are read as 16 or 32 bits as the buffer declares. An index past the vertex count
        // yields the origin instead of reading out of range.
        const u32 index = buffer->getIndexType() == video::EIT_16BIT
                              ? u32(buffer->getIndices()[triangle * 3 + k])
                              : reinterpret_cast<const u32*>(buffer->getIndices())[triangle * 3 + k];
        return index < buffer->getVertexCount() ? buffer->getPosition(index) : core::vector3df(0, 0, 0);
    };
    const core::vector3df p = corner(0) * (1 - s) + corner(1) * (s * (1 - c)) + corner(2) * (s * c);
    // On the surface the direction is the point itself, measured from the mesh origin.
    b[0] = d[0] = p.X, b[1] = d[1] = p.Y, b[2] = d[2] = p.Z;
    return true;
}

// Returns null when the pool is empty; otherwise the particle is appended at the live tail.
STaParticle* CTaFxEmitter::bear(float t)
{
    STaParticle* p = m_pool->take();
    if (!p)
        return nullptr;
    p->next = 0;
    if (m_liveTail)
        m_liveTail->next = m_pool->link(p);
    else
        m_liveHead = p;
    m_liveTail = p;
    ++m_liveCount;
    p->birth = t;
    // The lifetime is clamped at zero, so a large negative variation gives a particle that dies
    // immediately. For example, 2 s with variation 0.5 and a centred draw of −0.4 gives 1.8 s.
    p->death = t + std::max(m_state.lifeTime + taParticleRandCentred() * m_state.lifeTimeVariation, 0.0f);
    p->depthKey = 0;
    return p;
}

// In local space: base velocity, plus vibration along a random unit direction, plus explosion
// along the unit of d. The sum is then rotated by the transform without its translation.
void CTaFxEmitter::launchVelocity(const float d[3], float out[3]) const
{
    float w[3], wn[3], dn[3], local[3];
    randomVector(w);
    normalise(w, wn);
    normalise(d, dn);
    for (int a = 0; a < 3; ++a)
        local[a] = m_state.velocity[a] + m_state.vibration * wn[a] + m_state.explosion * dn[a];
    transform(m_state.transform, local, false, out);
}

// The n births of one step are spread along the source's path since the last step. With n = 4 the
// offsets are 0, 0.25, 0.5 and 0.75 of the way back toward the previous source position, and
// inherited velocity is blended the same way.
size_t CTaFxEmitter::bornFromSource(float t, size_t n)
{
    const float* m = m_state.transform;
    const float* source = m + 12;
    float v[3], vPrevious[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = m_sourceVelocity[i] * m_state.parentMotion;
        vPrevious[i] = m_previousVelocity[i];
    }
    const int kind = m_state.kind;
    const bool mesh = kind == ETAFXK_MESH_VERTICES || kind == ETAFXK_MESH_NORMALS || kind == ETAFXK_MESH_SURFACE;
    size_t born = 0;
    for (size_t i = 0; i < n; ++i) {
        float b[3] = {0, 0, 0}, d[3] = {0, 0, 0};
        // The warning is logged once, until setMesh clears the flag. A failed placement stops all
        // births for this step.
        if (mesh && !meshPlace(b, d)) {
            if (!m_warnedMesh)
                taPrint(ETALOG_WARN, "CTaFxEmitter: the mesh of a mesh emitter has no %s: nothing is born",
                        kind == ETAFXK_MESH_SURFACE ? "triangles" : "vertices");
            m_warnedMesh = true;
            break;
        }
        STaParticle* p = bear(t);
        // An exhausted pool ends the step's births early, and the caller counts only those born.
        if (!p)
            break;
        ++born;
        // The direction equals the offset, so explosion pushes particles outward from the box
        // centre.
        if (kind == ETAFXK_BOX) {
            for (int a = 0; a < 3; ++a)
                b[a] = taParticleRandCentred() * m_state.generatorSize[a];
            std::copy(b, b + 3, d);
        } else if (kind == ETAFXK_SPHERE) {
            float w[3];
            randomVector(w);
            const float radius = float(taParticleRand()) / 65534.0f;
            normalise(w, w);
            for (int a = 0; a < 3; ++a)
                b[a] = w[a] * radius * m_state.generatorSize[a];
            std::copy(b, b + 3, d);
        }
        float position[3];
        transform(m, b, true, position);
        const float along = float(i) / float(n);
        for (int a = 0; a < 3; ++a)
            p->position[a] = position[a] + (m_previousSource[a] - source[a]) * along;
        p->position[3] = 1;
        float world[3];
        launchVelocity(d, world);
        for (int a = 0; a < 3; ++a)
            p->velocity[a] = world[a] + v[a] + (vPrevious[a] - v[a]) * along;
        p->velocity[3] = 0;
    }
    // These are stored after the loop, because every birth in this step interpolates toward the
    // values from the step before.
    std::copy(source, source + 3, m_previousSource);
    std::copy(v, v + 3, m_previousVelocity);
    return born;
}

size_t CTaFxEmitter::bornFromParent(float t, size_t n)
{
    const bool deaths = m_state.kind == ETAFXK_PARENT_DEATHS;
    // Deaths are read from the start of the parent's dead list each step. Live parents are read
    // from a cursor that persists across steps.
    const STaParticle* head = m_parent ? (deaths ? m_parent->deadHead() : m_parent->liveHead()) : nullptr;
    const size_t count = m_parent ? (deaths ? m_parent->deadCount() : m_parent->getParticleCount()) : 0;
    // The parent's live particles in turn, resuming where the last step stopped.
    const STaParticle* cursor = head;
    if (!deaths) {
        // If the parent has shrunk below the saved cursor, reading starts again from its head.
        if (m_parentCursor >= count)
            m_parentCursor = 0;
        for (size_t k = 0; k < m_parentCursor && cursor; ++k)
            cursor = m_parent->next(cursor);
    }
    size_t born = 0;
    for (size_t i = 0; i < n; ++i) {
        STaParticle* p = bear(t);
        if (!p)
            break;
        ++born;
        // When the cursor runs past the end, it wraps to the head, so n can exceed the parent's
        // count.
        if (!cursor && count)
            cursor = head, m_parentCursor = 0;
        float d[3] = {0, 0, 0}, parentVelocity[3] = {0, 0, 0};
        if (cursor) {
            std::copy(cursor->position, cursor->position + 3, p->position);
            std::copy(cursor->velocity, cursor->velocity + 3, d);
            std::copy(cursor->velocity, cursor->velocity + 3, parentVelocity);
            cursor = m_parent->next(cursor);
            ++m_parentCursor;
        } else {
            p->position[0] = p->position[1] = p->position[2] = 0;
        }
        p->position[3] = 1;
        // Without a parent particle to start from, the birth is at the origin and at rest.
        float world[3];
        launchVelocity(d, world);
        for (int a = 0; a < 3; ++a)
            p->velocity[a] = count ? world[a] + m_state.parentMotion * parentVelocity[a] : 0.0f;
        p->velocity[3] = 0;
    }
    return born;
}

// --- Advance --------------------------------------------------------------------------------------------

unsigned CTaFxEmitter::advanceFeatures() const
{
    // Each bit is set only when its parameter is non-zero. Gravity counts if any one of its
    // components is non-zero.
    unsigned f = 0;
    if (m_state.randomVelocity != 0)
        f |= ETAFXF_RANDOM_VELOCITY;
    if (m_state.curlNoisePower != 0)
        f |= ETAFXF_CURL_NOISE;
    if (m_state.resistance != 0)
        f |= ETAFXF_RESISTANCE;
    if (m_state.gravity[0] != 0 || m_state.gravity[1] != 0 || m_state.gravity[2] != 0)
        f |= ETAFXF_GRAVITY;
    if (m_state.depthSort)
        f |= ETAFXF_DEPTH_SORT;
    return f;
}

// Features is a compile-time constant, so each feature test below is fixed per instantiation.
template <unsigned Features> size_t CTaFxEmitter::advanceWith(float t, float h)
{
    const float random = 0.05f * m_state.randomVelocity;
    const float curl = h * 0.04f * m_state.curlNoisePower, frequency = m_state.curlNoiseFrequency;
    // A weight of zero means no drag. For example, resistance 2, weight 4 and h = 0.016 give
    // 0.008, which removes 0.8% of the velocity this step.
    const float drag = m_state.weight != 0 ? m_state.resistance / m_state.weight * h : 0.0f;
    const float gx = m_state.gravity[0] * h, gy = m_state.gravity[1] * h, gz = m_state.gravity[2] * h;
    const float* camera = m_state.cameraPosition;
    const CTaCurlNoise* volume = m_curl;
    size_t live = 0;
    STaParticle* previous = nullptr;
    for (STaParticle* p = m_liveHead; p;) {
        STaParticle* following = next(p);
        // The comparison is strict, so a particle whose death equals t still moves this step.
        if (t > p->death) {
            retire(previous, p);
            p = following;
            continue;
        }
        float* v = p->velocity;
        float* x = p->position;
        if (Features & ETAFXF_RANDOM_VELOCITY) {
            const float wx = taParticleRandCentred(), wy = taParticleRandCentred(), wz = taParticleRandCentred();
            v[0] += wx * random, v[1] += wy * random, v[2] += wz * random;
        }
        if (Features & ETAFXF_CURL_NOISE) {
            // Without a noise volume, the curl flag has no effect.
            if (volume) {
                const float at[3] = {x[0] * frequency, x[1] * frequency, x[2] * frequency};
                float c[3];
                volume->sample(at, c);
                // Curl noise displaces the position directly and never changes the velocity.
                x[0] += c[0] * curl, x[1] += c[1] * curl, x[2] += c[2] * curl;
            }
        }
        if (Features & ETAFXF_RESISTANCE) {
            v[0] -= v[0] * drag, v[1] -= v[1] * drag, v[2] -= v[2] * drag;
        }
        if (Features & ETAFXF_GRAVITY) {
            v[0] += gx, v[1] += gy, v[2] += gz;
        }
        // Velocity is updated before position, and the position moves with the new velocity.
        x[0] += v[0] * h, x[1] += v[1] * h, x[2] += v[2] * h;
        if (Features & ETAFXF_DEPTH_SORT) {
            const float dx = x[0] - camera[0], dy = x[1] - camera[1], dz = x[2] - camera[2];
            p->depthKey = dx * dx + dy * dy + dz * dz;
        }
        ++live;
        previous = p;
        p = following;
    }
    return live;
}

size_t CTaFxEmitter::advance(float t, float h, unsigned features)
{
    // One loop per combination of the five features, chosen here once for the whole step.
#define TA_LOOP(n) &CTaFxEmitter::advanceWith<n>
    static size_t (CTaFxEmitter::*const loops[32])(float, float) = {
        TA_LOOP(0),  TA_LOOP(1),  TA_LOOP(2),  TA_LOOP(3),  TA_LOOP(4),  TA_LOOP(5),  TA_LOOP(6),  TA_LOOP(7),
        TA_LOOP(8),  TA_LOOP(9),  TA_LOOP(10), TA_LOOP(11), TA_LOOP(12), TA_LOOP(13), TA_LOOP(14), TA_LOOP(15),
        TA_LOOP(16), TA_LOOP(17), TA_LOOP(18), TA_LOOP(19), TA_LOOP(20), TA_LOOP(21), TA_LOOP(22), TA_LOOP(23),
        TA_LOOP(24), TA_LOOP(25), TA_LOOP(26), TA_LOOP(27), TA_LOOP(28), TA_LOOP(29), TA_LOOP(30), TA_LOOP(31)};
#undef TA_LOOP
    // The mask keeps the index to the feature bits, which select one of the 32 instantiations.
    return (this->*loops[features & ETAFXF_ALL])(t, h);
}

// Applies the same per-particle steps as advanceWith, testing each parameter for every particle
// instead of choosing a loop in advance.
size_t CTaFxEmitter::advanceReference(float t, float h)
{
    size_t live = 0;
    STaParticle* previous = nullptr;
    for (STaParticle* p = m_liveHead; p;) {
        STaParticle* following = next(p);
        if (t > p->death) {
            retire(previous, p);
            p = following;
            continue;
        }
        if (m_state.randomVelocity != 0) {
            float w[3];
            randomVector(w);
            for (int a = 0; a < 3; ++a)
                p->velocity[a] += w[a] * (0.05f * m_state.randomVelocity);
        }
        if (m_state.curlNoisePower != 0 && m_curl) {
            float at[3], c[3];
            for (int a = 0; a < 3; ++a)
                at[a] = p->position[a] * m_state.curlNoiseFrequency;
            m_curl->sample(at, c);
            for (int a = 0; a < 3; ++a)
                p->position[a] += c[a] * (h * 0.04f * m_state.curlNoisePower);
        }
        // Drag needs both a non-zero resistance and a non-zero weight.
        if (m_state.resistance != 0 && m_state.weight != 0)
            for (int a = 0; a < 3; ++a)
                p->velocity[a] -= p->velocity[a] * (m_state.resistance / m_state.weight * h);
        for (int a = 0; a < 3; ++a)
            p->velocity[a] += m_state.gravity[a] * h;
        for (int a = 0; a < 3; ++a)
            p->position[a] += p->velocity[a] * h;
        if (m_state.depthSort) {
            float key = 0;
            for (int a = 0; a < 3; ++a)
                key += (p->position[a] - m_state.cameraPosition[a]) * (p->position[a] - m_state.cameraPosition[a]);
            p->depthKey = key;
        }
        ++live;
        previous = p;
        p = following;
    }
    return live;
}

// --- Depth order ------------------------------------------------------------------------------------------

namespace {
// Merges two lists sorted by decreasing depth key (links within `pool`).
STaParticle* merge(const CTaParticlePool& pool, STaParticle* a, STaParticle* b)
{
    // Ties take from a, so equal keys keep their order, and the farthest particles come first. The
    // leftover of either list is linked on whole.
    STaParticle* head = nullptr;
    STaParticle* tail = nullptr;
    while (a && b) {
        STaParticle*& from = a->depthKey >= b->depthKey ? a : b;
        STaParticle* taken = from;
        from = pool.next(from);
        if (tail)
            tail->next = pool.link(taken);
        else
            head = taken;
        tail = taken;
    }
    STaParticle* rest = a ? a : b;
    if (tail)
        tail->next = pool.link(rest);
    else
        head = rest;
    return head;
}

STaParticle* sortList(const CTaParticlePool& pool, STaParticle* list, size_t count)
{
    // The first count/2 nodes form one half: with 5 nodes, middle stops at the 2nd node, and the
    // halves hold 2 and 3.
    if (count < 2)
        return list;
    STaParticle* middle = list;
    for (size_t i = 1; i < count / 2; ++i)
        middle = pool.next(middle);
    STaParticle* second = pool.next(middle);
    // The first half is cut off here, so each recursive call sees a list of exactly its own count.
    middle->next = 0;
    return merge(pool, sortList(pool, list, count / 2), sortList(pool, second, count - count / 2));
}
} // namespace

void CTaFxEmitter::sortByDepth()
{
    // m_liveCount must match the list length, since the sort splits by count.
    m_liveHead = sortList(*m_pool, m_liveHead, m_liveCount);
    // The tail is found again by walking the list, because merging does not track it.
    STaParticle* tail = m_liveHead;
    while (tail && tail->next)
        tail = next(tail);
    m_liveTail = tail;
}
