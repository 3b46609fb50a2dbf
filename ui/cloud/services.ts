/** The cloud service as a member of the page's services. */
import type { CloudService } from './cloudService';

declare module '../shell/services' {
  interface Services {
    cloud: CloudService;
  }
}
