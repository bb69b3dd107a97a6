// The plug-in module's load-time initialisation. A unit initialises its globals in the order they
// are defined, so the order here is the order at load: the six iterator pool managers, then the
// ten category texts that the three host headers define (which is why they are included below
// the managers), and last the factory, which registers itself once everything it may need exists.
#include "host/Vector.h"
#include "properties/BasicIterators.h"

#include <vector>

// The six iterator pool managers. Explicit instantiations are initialised in the order they
// stand in the unit, ahead of the texts below (implicit ones would come after everything else).
template kel::MemoryPool<kel::SGraphNodeIterator<std::vector<double>>>::MemoryChunkManager
    kel::MemoryPool<kel::SGraphNodeIterator<std::vector<double>>>::_memoryChunkManager;
template kel::MemoryPool<kel::SGraphEdgeIterator<std::vector<double>>>::MemoryChunkManager
    kel::MemoryPool<kel::SGraphEdgeIterator<std::vector<double>>>::_memoryChunkManager;
template kel::MemoryPool<kel::SGraphNodeIterator<std::vector<int>>>::MemoryChunkManager
    kel::MemoryPool<kel::SGraphNodeIterator<std::vector<int>>>::_memoryChunkManager;
template kel::MemoryPool<kel::SGraphEdgeIterator<std::vector<int>>>::MemoryChunkManager
    kel::MemoryPool<kel::SGraphEdgeIterator<std::vector<int>>>::_memoryChunkManager;
template kel::MemoryPool<kel::SGraphNodeIterator<std::vector<kel::Coord>>>::MemoryChunkManager
    kel::MemoryPool<kel::SGraphNodeIterator<std::vector<kel::Coord>>>::_memoryChunkManager;
template kel::MemoryPool<kel::SGraphEdgeIterator<std::vector<kel::Coord>>>::MemoryChunkManager
    kel::MemoryPool<kel::SGraphEdgeIterator<std::vector<kel::Coord>>>::_memoryChunkManager;

// The order of these three decides the order of the texts: keep it.
// clang-format off
#include "host/TemplateAlgorithm.h"
#include "host/PropertyAlgorithm.h"
#include "host/Glyph.h"
// clang-format on

#include "host/PluginLister.h"
#include "sunburst/SunBurst.h"
#include "sunburst/SunBurstFactory.h"

SunBurstFactory::SunBurstFactory() {
  kel::PluginLister::registerPlugin(this);
}

kel::Plugin *SunBurstFactory::createPluginObject(kel::PluginContext *context) {
  return new SunBurst(context);
}

SunBurstFactory SunBurstFactoryInitializer;
