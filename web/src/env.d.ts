/// <reference types="vite/client" />

// The front end's build-time settings (config/build-settings.ts defines them).
interface ImportMetaEnv {
  readonly SUPABASE_URL: string;
  readonly SUPABASE_ANON_KEY: string;
  readonly LUMVO_WEB_ORIGIN: string;
  readonly BUCKET_ENDPOINT: string;
  readonly BUCKET_REGION: string;
  readonly BUCKET_ACCESS_KEY: string;
  readonly BUCKET_SECRET_KEY: string;
}

